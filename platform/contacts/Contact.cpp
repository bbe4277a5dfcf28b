/*
 * Makes partial copies of a contact and builds its display text. A copy carries the fields asked
 * for together with a record of which ones it holds, so that a later transfer from it can pass
 * over those it never had. The text comes from the name parts, with the organization as a
 * fallback.
 */
#include "contacts/Contact.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

// The identifier is registered with a getter alone, so it is read-only through the class; the
// other properties also have setters.
ORVEX_DEFINE_CLASS_NAMED(Contact, "CNContact", b.property<&Contact::identifier>("identifier");
                         b.property<&Contact::givenName, &Contact::setGivenName>("givenName");
                         b.property<&Contact::familyName, &Contact::setFamilyName>("familyName");
                         b.property<&Contact::middleName, &Contact::setMiddleName>("middleName");
                         b.property<&Contact::nickname, &Contact::setNickname>("nickname");
                         b.property<&Contact::organizationName, &Contact::setOrganizationName>("organizationName");
                         b.property<&Contact::departmentName, &Contact::setDepartmentName>("departmentName");
                         b.property<&Contact::jobTitle, &Contact::setJobTitle>("jobTitle");
                         b.property<&Contact::note, &Contact::setNote>("note"))

RefPtr<Contact> Contact::copy(ContactKeys keys) const
{
    auto result = make<Contact>();
    result->m_identifier = m_identifier;
    result->takeFields(*this, keys);
    // Keeps only keys the source held: asking for GivenName and Note of a contact that holds
    // GivenName alone records GivenName and Identifier. Identifier is added whatever was asked,
    // because it is copied above in every case.
    result->m_keys = (keys & m_keys) | ContactKeys::Identifier;
    return result;
}

void Contact::takeFields(const Contact& other, ContactKeys keys)
{
    // A field the other contact does not hold leaves this contact's value as it was, so a partial
    // contact cannot blank it out. The identifier and m_keys are not touched here; copy sets them
    // itself.
    auto wanted = [&](ContactKeys key) { return contains(keys, key) && other.has(key); };
    if (wanted(ContactKeys::GivenName))
        m_givenName = other.m_givenName;
    if (wanted(ContactKeys::FamilyName))
        m_familyName = other.m_familyName;
    if (wanted(ContactKeys::OrganizationName))
        m_organizationName = other.m_organizationName;
    if (wanted(ContactKeys::JobTitle))
        m_jobTitle = other.m_jobTitle;
    if (wanted(ContactKeys::DepartmentName))
        m_departmentName = other.m_departmentName;
    if (wanted(ContactKeys::Birthday))
        m_birthday = other.m_birthday;
    if (wanted(ContactKeys::PhoneNumbers))
        m_phoneNumbers = other.m_phoneNumbers;
    if (wanted(ContactKeys::EmailAddresses))
        m_emailAddresses = other.m_emailAddresses;
    if (wanted(ContactKeys::PostalAddresses))
        m_postalAddresses = other.m_postalAddresses;
    if (wanted(ContactKeys::UrlAddresses))
        m_urlAddresses = other.m_urlAddresses;
    if (wanted(ContactKeys::InstantMessageAddresses))
        m_instantMessageAddresses = other.m_instantMessageAddresses;
    if (wanted(ContactKeys::Note))
        m_note = other.m_note;
    if (wanted(ContactKeys::ImageData))
        m_imageData = other.m_imageData;
    // These five fields travel under one key, so a copy made without OtherFields lacks the middle
    // name, prefix and suffix, and its fullName is shorter.
    if (wanted(ContactKeys::OtherFields)) {
        m_middleName = other.m_middleName;
        m_namePrefix = other.m_namePrefix;
        m_nameSuffix = other.m_nameSuffix;
        m_nickname = other.m_nickname;
        m_otherVCardLines = other.m_otherVCardLines;
    }
}

String Contact::fullName() const
{
    StringBuilder builder;
    for (const String* part : { &m_namePrefix, &m_givenName, &m_middleName, &m_familyName, &m_nameSuffix }) {
        // Blank parts are skipped before the separator is added: "Ann", "  " and "Lee" give "Ann
        // Lee" with a single space.
        String trimmed = part->trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!builder.isEmpty())
            builder.append(u' ');
        builder.append(trimmed);
    }
    if (!builder.isEmpty())
        return builder.toString();
    String organization = m_organizationName.trimmed();
    // Reached only when every name part is blank. A blank organization gives a null String, which
    // description tests for.
    return organization.isEmpty() ? String() : organization;
}

String Contact::description() const
{
    String name = fullName();
    // A nameless contact with the identifier "7" reads "<CNContact 7: >".
    return "<CNContact " + m_identifier + ": " + (name.isNull() ? String("") : name) + ">";
}

} // namespace Orvex
