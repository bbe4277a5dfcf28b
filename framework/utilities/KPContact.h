#pragma once

#include "model/KPSerializable.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

namespace Orvex {
class AddressBook;
class Contact;
class Notification;
enum class ContactKeys : uint32_t;
} // namespace Orvex

// A person or company of the contacts store, by identifier, with a copy of the record's fields that is
// fetched again, lazily, when the store has changed since: names and organisation alone (a partial
// fetch) or everything (a full one). A contact can also be made from scratch and written back.
//
// Stored as "$class$", "firstName", "lastName", "organization", "jobTitle", "department", "birthday",
// "note", "contactID", "phones", "emails", "addresses", "urls" and "instantMessages". Writing back
// to the store changes only the fields that differ from what the value last read (from the store or
// from its stored record), so a value kept for a while does not undo later edits of the record.
class KPContact final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPContact, Orvex::Object)
public:
    // A contact made from scratch: empty lists and no identifier.
    KPContact();
    ~KPContact() override;
    // A contact with the identifier, names and organisation of a fetched store record, and no lists.
    explicit KPContact(const Orvex::Contact&);
    static Orvex::RefPtr<KPContact> contactWithContact(const Orvex::Contact&);

    // The label without the platform's "_$!<" and ">!$_" wrapping; null stays null.
    static Orvex::String parseLabel(const Orvex::String&);
    static Orvex::ContactKeys contactKeysToFetch();
    static Orvex::ContactKeys partialContactKeysToFetch();
    static void contactStoreDidChange(const Orvex::Notification&);
    // Seconds since 1970 of the last change of the store this process has seen; 0 before any.
    static double contactStoreChangeTimestamp();

    void loadFromContactsStore(const Orvex::String& identifier, bool fetchFullContact);
    // For a value that holds an old record number of the address book instead of an identifier: the
    // names and organisation of the contact behind that record.
    void loadFromAddressBook(const Orvex::AddressBook&, int32_t recordID);
    void loadFromContact(const Orvex::Contact&, bool fetchFullContact);
    void ensureFullContactFetched();
    void ensurePartialContactFetched();

    const Orvex::String& contactID() const { return m_contactID; }
    void setContactID(Orvex::String value) { m_contactID = std::move(value); }
    Orvex::String firstName() const;
    void setFirstName(Orvex::String value) { m_firstName = std::move(value); }
    Orvex::String lastName() const;
    void setLastName(Orvex::String value) { m_lastName = std::move(value); }
    Orvex::String organization() const;
    void setOrganization(Orvex::String value) { m_organization = std::move(value); }
    Orvex::String jobTitle() const;
    void setJobTitle(Orvex::String value) { m_jobTitle = std::move(value); }
    Orvex::String department() const;
    void setDepartment(Orvex::String value) { m_department = std::move(value); }
    // A date (a KPDate of the date-only kind when read from the store), or nil.
    Orvex::Value birthday() const;
    void setBirthday(Orvex::Value value) { m_birthday = std::move(value); }
    Orvex::String note() const;
    void setNote(Orvex::String value) { m_note = std::move(value); }

    Orvex::RefPtr<Orvex::Array> phones() const;
    void setPhones(Orvex::RefPtr<Orvex::Array>);
    Orvex::RefPtr<Orvex::Array> emails() const;
    void setEmails(Orvex::RefPtr<Orvex::Array>);
    Orvex::RefPtr<Orvex::Array> addresses() const;
    void setAddresses(Orvex::RefPtr<Orvex::Array>);
    Orvex::RefPtr<Orvex::Array> urls() const;
    void setUrls(Orvex::RefPtr<Orvex::Array>);
    Orvex::RefPtr<Orvex::Array> instantMessages() const;
    void setInstantMessages(Orvex::RefPtr<Orvex::Array>);

    // Label to entry, a later entry replacing an earlier one of the same label; entries without a
    // label are left out. The e-mail and instant-message maps read the lists as they stand, without a
    // fetch.
    Orvex::RefPtr<Orvex::Dictionary> phoneByLabel() const;
    Orvex::RefPtr<Orvex::Dictionary> emailByLabel() const;
    Orvex::RefPtr<Orvex::Dictionary> addressByLabel() const;
    Orvex::RefPtr<Orvex::Dictionary> urlByLabel() const;
    Orvex::RefPtr<Orvex::Dictionary> instantMessageByLabel() const;

    // "first last", a missing name as the empty text.
    Orvex::String fullName() const;
    // "first last" without a double blank, else the organisation; made on first use and kept.
    Orvex::String description() const override;
    Orvex::String detailedDescription() const;
    Orvex::String asString() const { return detailedDescription(); }
    // The photo ("UIImage"), fetched on first use.
    Orvex::Value image() const;

    // The store record of the identifier with the value's changes written over it, or a new record for a
    // contact without identifier; null when the record cannot be fetched.
    Orvex::RefPtr<Orvex::Contact> cnContact() const;
    // Writes the value's fields over the platform contact: all of them for a new contact or one with
    // another identifier, else only those that changed since the value last read them.
    void updateContact(Orvex::Contact&) const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;
    void loadCompleted() override;

private:
    // The fields in stored form, for telling what changed since the value last read them.
    Orvex::RefPtr<Orvex::Dictionary> fieldRecord(bool fullFields) const;
    void rememberReadFields(bool fullFields);

    Orvex::String m_contactID;
    Orvex::String m_firstName;
    Orvex::String m_lastName;
    Orvex::String m_organization;
    Orvex::String m_jobTitle;
    Orvex::String m_department;
    Orvex::Value m_birthday;
    Orvex::String m_note;
    Orvex::RefPtr<Orvex::Array> m_phones;
    Orvex::RefPtr<Orvex::Array> m_emails;
    Orvex::RefPtr<Orvex::Array> m_addresses;
    Orvex::RefPtr<Orvex::Array> m_urls;
    Orvex::RefPtr<Orvex::Array> m_instantMessages;
    mutable Orvex::Value m_image;
    mutable Orvex::String m_description;
    bool m_fullContactFetched { false };
    double m_fullContactFetchTimestamp { 0 };
    double m_partialContactFetchTimestamp { 0 };
    // The fields as last read from the store or from the stored record.
    Orvex::RefPtr<Orvex::Dictionary> m_readFields;
};
