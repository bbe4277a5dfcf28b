#pragma once

#include "runtime/Data.h"
#include "runtime/Value.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orvex {

// Which fields a contact record carries (the platform's keys to fetch). A record fetched with some
// keys holds only those; saving it changes only those fields of the stored contact.
enum class ContactKeys : uint32_t {
    Identifier = 1 << 0,
    GivenName = 1 << 1,
    FamilyName = 1 << 2,
    OrganizationName = 1 << 3,
    JobTitle = 1 << 4,
    DepartmentName = 1 << 5,
    Birthday = 1 << 6,
    PhoneNumbers = 1 << 7,
    EmailAddresses = 1 << 8,
    PostalAddresses = 1 << 9,
    UrlAddresses = 1 << 10,
    InstantMessageAddresses = 1 << 11,
    Note = 1 << 12,
    ImageData = 1 << 13,
    // Middle name, prefix, suffix, nickname and what the store keeps of a vCard without a field here.
    OtherFields = 1 << 14,

    // Identifier, names and organisation: what a quick listing needs.
    Partial = Identifier | GivenName | FamilyName | OrganizationName,
    // Everything but the photo.
    Full = 0x5FFF,
    All = 0x7FFF,
};
constexpr ContactKeys operator|(ContactKeys a, ContactKeys b)
{
    return ContactKeys(uint32_t(a) | uint32_t(b));
}
constexpr ContactKeys operator&(ContactKeys a, ContactKeys b)
{
    return ContactKeys(uint32_t(a) & uint32_t(b));
}
constexpr bool contains(ContactKeys set, ContactKeys key)
{
    return (uint32_t(set) & uint32_t(key)) == uint32_t(key);
}

// A phone number, e-mail address or link with its label. Labels are in the platform's form: the
// standard ones wrapped as "_$!<Home>!$_" (ContactLabels.h), custom ones as the user typed them,
// or null for none.
struct LabeledText {
    String label;
    String value;
    bool operator==(const LabeledText&) const = default;
};

struct PostalAddress {
    String label;
    String street;
    String city;
    String state;
    String postalCode;
    String country;
    // Kept so that an address read from a vCard is written back whole.
    String postOfficeBox;
    String extendedAddress;
    bool operator==(const PostalAddress&) const = default;
};

struct InstantMessageAddress {
    String label;
    // The service as the platform names it ("Jabber", "Skype", "AIM", ...), or a custom name.
    String service;
    String userName;
    bool operator==(const InstantMessageAddress&) const = default;
};

// A birthday: day and month, with or without a year.
struct ContactBirthday {
    std::optional<int32_t> year;
    int32_t month { 1 };
    int32_t day { 1 };
    bool operator==(const ContactBirthday&) const = default;
};

// One contact of the contacts store ("CNContact"): a mutable record, fetched with a set of keys,
// that the store saves back. The store answers copies: changing one changes nothing stored until it
// is saved.
class Contact final : public Object {
    ORVEX_OBJECT(Contact, Object)
public:
    static RefPtr<Contact> create() { return make<Contact>(); }

    // A new contact carries every key; a fetched one carries what was asked for.
    Contact() = default;

    ContactKeys keys() const { return m_keys; }
    bool has(ContactKeys key) const { return contains(m_keys, key); }
    void setKeys(ContactKeys keys) { m_keys = keys; }
    // A copy holding only the given keys of this contact (and the identifier).
    RefPtr<Contact> copy(ContactKeys keys = ContactKeys::All) const;
    // Sets the given keys' fields from the other contact.
    void takeFields(const Contact& other, ContactKeys keys);

    const String& identifier() const { return m_identifier; }
    void setIdentifier(const String& value) { m_identifier = value; }
    const String& givenName() const { return m_givenName; }
    void setGivenName(const String& value) { m_givenName = value; }
    const String& familyName() const { return m_familyName; }
    void setFamilyName(const String& value) { m_familyName = value; }
    const String& middleName() const { return m_middleName; }
    void setMiddleName(const String& value) { m_middleName = value; }
    const String& namePrefix() const { return m_namePrefix; }
    void setNamePrefix(const String& value) { m_namePrefix = value; }
    const String& nameSuffix() const { return m_nameSuffix; }
    void setNameSuffix(const String& value) { m_nameSuffix = value; }
    const String& nickname() const { return m_nickname; }
    void setNickname(const String& value) { m_nickname = value; }
    const String& organizationName() const { return m_organizationName; }
    void setOrganizationName(const String& value) { m_organizationName = value; }
    const String& departmentName() const { return m_departmentName; }
    void setDepartmentName(const String& value) { m_departmentName = value; }
    const String& jobTitle() const { return m_jobTitle; }
    void setJobTitle(const String& value) { m_jobTitle = value; }
    const String& note() const { return m_note; }
    void setNote(const String& value) { m_note = value; }
    const std::optional<ContactBirthday>& birthday() const { return m_birthday; }
    void setBirthday(std::optional<ContactBirthday> value) { m_birthday = value; }

    const std::vector<LabeledText>& phoneNumbers() const { return m_phoneNumbers; }
    void setPhoneNumbers(std::vector<LabeledText> value) { m_phoneNumbers = std::move(value); }
    const std::vector<LabeledText>& emailAddresses() const { return m_emailAddresses; }
    void setEmailAddresses(std::vector<LabeledText> value) { m_emailAddresses = std::move(value); }
    const std::vector<PostalAddress>& postalAddresses() const { return m_postalAddresses; }
    void setPostalAddresses(std::vector<PostalAddress> value) { m_postalAddresses = std::move(value); }
    const std::vector<LabeledText>& urlAddresses() const { return m_urlAddresses; }
    void setUrlAddresses(std::vector<LabeledText> value) { m_urlAddresses = std::move(value); }
    const std::vector<InstantMessageAddress>& instantMessageAddresses() const { return m_instantMessageAddresses; }
    void setInstantMessageAddresses(std::vector<InstantMessageAddress> value)
    {
        m_instantMessageAddresses = std::move(value);
    }

    // The photo's encoded bytes (JPEG, PNG, ...), or null.
    const RefPtr<Data>& imageData() const { return m_imageData; }
    void setImageData(RefPtr<Data> value) { m_imageData = std::move(value); }

    // vCard lines this model has no field for (unfolded, as read), written back unchanged.
    const std::vector<std::string>& otherVCardLines() const { return m_otherVCardLines; }
    void setOtherVCardLines(std::vector<std::string> lines) { m_otherVCardLines = std::move(lines); }

    // The name as the platform's formatter writes it in full-name style: prefix, given, middle and
    // family name and suffix, joined by blanks; the organisation when there is no name; null when
    // there is neither.
    String fullName() const;

    String description() const override;

private:
    ContactKeys m_keys { ContactKeys::All };
    String m_identifier;
    String m_givenName;
    String m_familyName;
    String m_middleName;
    String m_namePrefix;
    String m_nameSuffix;
    String m_nickname;
    String m_organizationName;
    String m_departmentName;
    String m_jobTitle;
    String m_note;
    std::optional<ContactBirthday> m_birthday;
    std::vector<LabeledText> m_phoneNumbers;
    std::vector<LabeledText> m_emailAddresses;
    std::vector<PostalAddress> m_postalAddresses;
    std::vector<LabeledText> m_urlAddresses;
    std::vector<InstantMessageAddress> m_instantMessageAddresses;
    RefPtr<Data> m_imageData;
    std::vector<std::string> m_otherVCardLines;
};

} // namespace Orvex
