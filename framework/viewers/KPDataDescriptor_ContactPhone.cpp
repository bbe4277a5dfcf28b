/*
 * Presents one phone entry of a contact, with its label as the title and its number as the
 * subtitle.
 */
#include "viewers/KPDataDescriptor_ContactPhone.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "utilities/KPContactPhone.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ContactPhone)

const ClassInfo& KPDataDescriptor_ContactPhone::dataClass() const
{
    return KPContactPhone::staticClass();
}

String KPDataDescriptor_ContactPhone::titleForData(const Value& value)
{
    // A value that is not a phone entry fails the cast and gets a null string.
    auto* entry = value.as<KPContactPhone>();
    return entry ? entry->label() : String();
}

String KPDataDescriptor_ContactPhone::subTitleForData(const Value& value)
{
    auto* entry = value.as<KPContactPhone>();
    return entry ? entry->phone() : String();
}

RefPtr<Image> KPDataDescriptor_ContactPhone::thumbnailForData(const Value&)
{
    return KPBundleImage::named("phone");
}
