/*
 * Presents one link entry of a contact, with its label as the title and the link text as the
 * subtitle.
 */
#include "viewers/KPDataDescriptor_ContactURL.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "utilities/KPContactURL.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ContactURL)

const ClassInfo& KPDataDescriptor_ContactURL::dataClass() const
{
    return KPContactURL::staticClass();
}

String KPDataDescriptor_ContactURL::titleForData(const Value& value)
{
    // Values of other classes fail the cast and are titled with a null string.
    auto* entry = value.as<KPContactURL>();
    return entry ? entry->label() : String();
}

String KPDataDescriptor_ContactURL::subTitleForData(const Value& value)
{
    auto* entry = value.as<KPContactURL>();
    return entry ? entry->url() : String();
}

RefPtr<Image> KPDataDescriptor_ContactURL::thumbnailForData(const Value&)
{
    return KPBundleImage::named("compass");
}
