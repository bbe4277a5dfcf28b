#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <cstdint>
#include <optional>
#include <vector>

namespace Orvex {

class ContactStore;

// The contacts store's older programming interface ("ABAddressBook"), which knew a person by a 32-bit
// record number instead of an identifier. Values saved through it still carry such numbers. Record
// numbers belonged to one device's database and cannot be derived from a contact, so a number is
// honoured only when a card names it in its "X-ABRECORDID" property (as a migration of those records
// writes it); any other number finds nobody rather than the wrong person.
class AddressBook final : public RefCounted<AddressBook> {
public:
    static constexpr const char* recordIDProperty = "X-ABRECORDID";

    // The address book over the shared contacts store of the current data root.
    static RefPtr<AddressBook> shared();
    static RefPtr<AddressBook> create(RefPtr<ContactStore>);
    ~AddressBook();

    // The contacts-store identifier of the person with that record number, or null and an error.
    String identifierForRecordID(int32_t recordID, String* error = nullptr) const;

    // A person the book knows by a record number, with the phone numbers as written.
    struct Person {
        int32_t recordID { 0 };
        std::vector<String> phoneNumbers;
    };
    // Every person whose card names a record number, in the store's order.
    std::vector<Person> people() const;

private:
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);
    explicit AddressBook(RefPtr<ContactStore>);

    // Null for the shared store, looked up at each call so that a new data root is followed.
    RefPtr<ContactStore> m_store;
};

} // namespace Orvex
