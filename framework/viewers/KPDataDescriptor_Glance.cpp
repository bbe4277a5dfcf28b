/*
 * Describes glances with a fixed title and icon, and opens a preview screen for a single one.
 */
#include "viewers/KPDataDescriptor_Glance.h"

#include "glance/KPGlance.h"
#include "glance/KPGlancePreviewController.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Glance)

const ClassInfo& KPDataDescriptor_Glance::dataClass() const
{
    return KPGlance::staticClass();
}

RefPtr<Image> KPDataDescriptor_Glance::thumbnailForData(const Value&)
{
    return KPBundleImage::named("glance");
}

void KPDataDescriptor_Glance::previewData(const Value& value, const String&, ViewController* parent)
{
    auto* glance = value.as<KPGlance>();
    // A value of another class, or none, opens nothing. The glance must be set before the screen
    // is presented.
    if (!glance)
        return;
    auto preview = KPGlancePreviewController::newInstance();
    preview->setGlance(RefPtr<KPGlance>(glance));
    presentViewController(preview, parent);
}
