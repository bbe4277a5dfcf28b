/*
 * Turns a stored contact identifier into a contact on first use and keeps it in the base holder.
 * contactValue() and description() both go through value(), so either can trigger the fetch.
 * reset() empties the base value, which makes the next read fetch again.
 */
#include "utilities/KPContactValueHolder.h"

#include "contacts/AddressBook.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "services/KPContactsSupport.h"
#include "utilities/KPContact.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPContactValueHolder, b.property<&KPContactValueHolder::contactValue>("contactValue", "@\"KPContact\"");
    b.conforms(KPSerializableProtocols::serializable))

RefPtr<KPContact> KPContactValueHolder::contactValue() const
{
    return value().asRef<KPContact>();
}

Value KPContactValueHolder::value() const
{
    Value kept = KPValueHolder::value();
    if (kept)
        return kept;
    Value identity = valueID();
    try {
        auto contact = make<KPContact>();
        // Kept before the fill: a contact that cannot be fetched is not fetched again on every read.
        const_cast<KPContactValueHolder*>(this)->setValue(Value(contact));
        // The identifier's type picks the source: a number goes to the address book, a text to the
        // contacts store. With neither, the contact stays blank.
        if (identity.isNumber())
            contact->loadFromAddressBook(*KPContactsSupport::addressBook(), identity.intValue());
        else if (identity.isString())
            contact->loadFromContactsStore(identity.string(), false);
        return Value(std::move(contact));
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    // After a failed fetch this returns the contact kept above, with whatever was filled in before
    // the exception.
    return KPValueHolder::value();
}

void KPContactValueHolder::reset()
{
    setValue({});
}

String KPContactValueHolder::description() const
{
    RefPtr<KPContact> contact = contactValue();
    return contact ? contact->description() : String::empty();
}
