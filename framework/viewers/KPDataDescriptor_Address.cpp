/*
 * Presents an address by its label and its text, with one fixed image; a value that is not a
 * KPAddress gets an empty title and subtitle instead of failing.
 */
#include "viewers/KPDataDescriptor_Address.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "utilities/KPAddress.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Address)

const ClassInfo& KPDataDescriptor_Address::dataClass() const
{
    return KPAddress::staticClass();
}

String KPDataDescriptor_Address::titleForData(const Value& value)
{
    auto* entry = value.as<KPAddress>();
    return entry ? entry->label() : String();
}

String KPDataDescriptor_Address::subTitleForData(const Value& value)
{
    auto* entry = value.as<KPAddress>();
    return entry ? entry->address() : String();
}

RefPtr<Image> KPDataDescriptor_Address::thumbnailForData(const Value&)
{
    return KPBundleImage::named("home");
}
