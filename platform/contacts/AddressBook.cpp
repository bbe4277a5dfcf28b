/*
 * Finds people by record number by scanning a store's contacts and parsing the number out of the
 * vCard lines each one carries. No index is kept, so both lookups read the store anew at each
 * call. They share one parser, namedRecordID, and so agree on which cards have a number.
 */
#include "contacts/AddressBook.h"

#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "contacts/VCard.h"
#include "runtime/Format.h"
#include <charconv>

namespace Orvex {

RefPtr<AddressBook> AddressBook::shared()
{
    static RefPtr<AddressBook> book = make<AddressBook>(nullptr);
    return book;
}

RefPtr<AddressBook> AddressBook::create(RefPtr<ContactStore> store)
{
    return make<AddressBook>(std::move(store));
}

AddressBook::AddressBook(RefPtr<ContactStore> store) : m_store(std::move(store))
{
}

AddressBook::~AddressBook() = default;

namespace {

// The record number a card names, if it names one.
std::optional<int32_t> namedRecordID(const Contact& contact)
{
    std::string number = VCard::textValueOf(contact.otherVCardLines(), AddressBook::recordIDProperty).utf8();
    size_t start = number.find_first_not_of(" \t");
    size_t end = number.find_last_not_of(" \t");
    if (start == std::string::npos)
        return std::nullopt;
    int32_t named = 0;
    auto [rest, result] = std::from_chars(number.data() + start, number.data() + end + 1, named);
    // The whole text between the outer blanks must be a number that fits 32 bits: " 42 " gives 42,
    // while "42a", "+42" and "3000000000" give nothing.
    if (result != std::errc() || rest != number.data() + end + 1)
        return std::nullopt;
    return named;
}

} // namespace

std::vector<AddressBook::Person> AddressBook::people() const
{
    RefPtr<ContactStore> store = m_store ? m_store : ContactStore::shared();
    std::vector<Person> people;
    // OtherFields brings the vCard lines that namedRecordID reads; a contact copied without that
    // key would seem to have no number.
    for (const auto& contact : store->contacts(ContactKeys::Identifier | ContactKeys::OtherFields | ContactKeys::PhoneNumbers)) {
        auto recordID = namedRecordID(*contact);
        if (!recordID)
            continue;
        Person person { *recordID, {} };
        for (const auto& phone : contact->phoneNumbers())
            person.phoneNumbers.push_back(phone.value);
        people.push_back(std::move(person));
    }
    return people;
}

String AddressBook::identifierForRecordID(int32_t recordID, String* error) const
{
    RefPtr<ContactStore> store = m_store ? m_store : ContactStore::shared();
    for (const auto& contact : store->contacts(ContactKeys::Identifier | ContactKeys::OtherFields)) {
        // An empty optional equals no number, so a card without one does not match even 0. If two
        // cards name the same number, the first in the store's order wins.
        if (namedRecordID(*contact) == recordID)
            return contact->identifier();
    }
    if (error)
        *error = format("No contact has the record number %d", { Value(recordID) });
    return {};
}

} // namespace Orvex
