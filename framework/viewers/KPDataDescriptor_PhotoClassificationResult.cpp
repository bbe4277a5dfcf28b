/*
 * Gives a photo classification result its title, subtitle and preview text, and copes with values
 * of other classes too: they get the placeholder title and a null subtitle, and the preview shows
 * their description without any cast.
 */
#include "viewers/KPDataDescriptor_PhotoClassificationResult.h"

#include "viewers/KPTextViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/KPPhotoClassificationResult.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_PhotoClassificationResult)

const ClassInfo& KPDataDescriptor_PhotoClassificationResult::dataClass() const
{
    return KPPhotoClassificationResult::staticClass();
}

String KPDataDescriptor_PhotoClassificationResult::titleForData(const Value& value)
{
    auto* result = value.as<KPPhotoClassificationResult>();
    String label = result && result->topLabel() ? result->topLabel().description() : String();
    // The placeholder covers three cases: a value of another class, a result without a top label,
    // and a label whose description is empty.
    return label.isEmpty() ? String("<UNCLASSIFIED>") : label;
}

String KPDataDescriptor_PhotoClassificationResult::subTitleForData(const Value& value)
{
    auto* result = value.as<KPPhotoClassificationResult>();
    return result && result->topConfidence() ? result->topConfidence().description() : String();
}

RefPtr<Image> KPDataDescriptor_PhotoClassificationResult::thumbnailForData(const Value&)
{
    return KPBundleImage::named("albums");
}

void KPDataDescriptor_PhotoClassificationResult::previewData(const Value& value, const String&, ViewController* parent)
{
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(true);
    screen->setDelegate(this);
    screen->setText(value.description());
    String typeName = dataDescriptorTypeName();
    // Without a type name the title is the verb alone, which avoids a trailing space.
    screen->setTitle(typeName.isEmpty() ? String("View") : format("View %@", { typeName }));
    presentViewController(screen, parent);
}
