/*
 * Presents one e-mail entry of a contact, with its label as the title and its address as the
 * subtitle.
 */
#include "viewers/KPDataDescriptor_ContactEmail.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "utilities/KPContactEmail.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ContactEmail)

const ClassInfo& KPDataDescriptor_ContactEmail::dataClass() const
{
    return KPContactEmail::staticClass();
}

String KPDataDescriptor_ContactEmail::titleForData(const Value& value)
{
    // The cast gives null for a value of another class, which then gets a null string as its text.
    auto* entry = value.as<KPContactEmail>();
    return entry ? entry->label() : String();
}

String KPDataDescriptor_ContactEmail::subTitleForData(const Value& value)
{
    auto* entry = value.as<KPContactEmail>();
    return entry ? entry->email() : String();
}

RefPtr<Image> KPDataDescriptor_ContactEmail::thumbnailForData(const Value&)
{
    return KPBundleImage::named("envelope");
}
