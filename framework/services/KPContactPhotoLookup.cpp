/*
 * Turns a value into its contact, then a contact into its picture. A value of another type comes
 * out empty from the first step, and a non-contact gives a null image.
 */
#include "services/KPContactPhotoLookup.h"

#include "image/Image.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"

using namespace Orvex;

Value KPContactPhotoLookup::contactForValue(const Value& value) const
{
    if (value.as<KPContact>())
        return value;
    if (auto* holder = value.as<KPContactValueHolder>())
        return Value(holder->contactValue());
    return {};
}

RefPtr<Image> KPContactPhotoLookup::imageForContact(const Value& contact) const
{
    auto* found = contact.as<KPContact>();
    return found ? found->image().asRef<Image>() : nullptr;
}
