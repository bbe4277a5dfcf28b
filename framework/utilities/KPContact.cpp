/*
 * Keeps a local copy of one contacts-store record, and decides when to read it again and what to
 * write back. The getters of record fields compare the time of the last fetch with that of the
 * last store change, and reload a stale copy through loadFromContactsStore and loadFromContact. A
 * load ends by saving the fields in stored form; updateContact later compares the current fields
 * with that snapshot to find what changed. The change time is shared by the whole process and set
 * by a notification handler that contactsStore registers on first use.
 */
#include "utilities/KPContact.h"

#include "contacts/AddressBook.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "image/ImageCodec.h"
#include "model/KPSerializer.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "time/Calendar.h"
#include "utilities/KPAddress.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactEntryText.h"
#include "utilities/KPContactInstantMessage.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPContactURL.h"
#include "utilities/KPDate.h"
#include "utilities/NSArrayExtended.h"
#include <atomic>
#include <mutex>
#include <optional>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContact,
    b.property<&KPContact::contactID, &KPContact::setContactID>("contactID");
    b.property<&KPContact::firstName, &KPContact::setFirstName>("firstName");
    b.property<&KPContact::lastName, &KPContact::setLastName>("lastName");
    b.property<&KPContact::fullName>("fullName");
    b.property<&KPContact::organization, &KPContact::setOrganization>("organization");
    b.property<&KPContact::jobTitle, &KPContact::setJobTitle>("jobTitle");
    b.property<&KPContact::department, &KPContact::setDepartment>("department");
    b.property<&KPContact::birthday, &KPContact::setBirthday>("birthday", "@\"NSDate\"");
    b.property<&KPContact::note, &KPContact::setNote>("note");
    b.property<&KPContact::phones, &KPContact::setPhones>("phones");
    b.property<&KPContact::phoneByLabel>("phoneByLabel");
    b.property<&KPContact::emails, &KPContact::setEmails>("emails");
    b.property<&KPContact::emailByLabel>("emailByLabel");
    b.property<&KPContact::addresses, &KPContact::setAddresses>("addresses");
    b.property<&KPContact::addressByLabel>("addressByLabel");
    b.property<&KPContact::urls, &KPContact::setUrls>("urls");
    b.property<&KPContact::urlByLabel>("urlByLabel");
    b.property<&KPContact::instantMessages, &KPContact::setInstantMessages>("instantMessages");
    b.property<&KPContact::instantMessageByLabel>("instantMessageByLabel");
    b.property<&KPContact::image>("image", "@\"UIImage\"");
    b.property<&KPContact::asString>("asString");
    b.property<&KPContact::detailedDescription>("detailedDescription");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

namespace {

// Seconds since 1970, shared by all contacts; atomic because the notification handler may write it
// while a getter reads it on another thread.
std::atomic<double> s_contactStoreChangeTimestamp { 0 };

// The year a birthday without one is dated in: a leap year, so that the 29th of February stays itself.
constexpr int32_t birthdayWithoutYear = 1604;

double secondsSince1970()
{
    return Clock::now().timeIntervalSince1970();
}

// The process's contacts store; the first use starts listening for its changes.
RefPtr<ContactStore> contactsStore()
{
    // call_once keeps a second caller, even on another thread, from registering the handler twice.
    // The observer is static so that the registration is held as long as the process runs.
    static std::once_flag registered;
    static NotificationObserver observer;
    std::call_once(registered, [] {
        observer = NotificationCenter::defaultCenter().addObserver(ContactStore::didChangeNotification,
            [](const Notification& notification) { KPContact::contactStoreDidChange(notification); });
    });
    return ContactStore::shared();
}

void logLoadFailure(const String& identifier, const String& error)
{
    Log::write("Unable to load contact '%@': %@", { identifier, error });
}

// Accepts both forms a birthday can have, a plain date or a KPDate; nil or another type gives
// nullopt, which callers treat as no birthday.
std::optional<Date> dateOf(const Value& value)
{
    if (value.isDate())
        return value.date();
    if (auto* date = value.as<KPDate>())
        return date->toDate();
    return std::nullopt;
}

// A mutable list is kept as the same object, so the caller's later edits to it show in the
// contact; an immutable one is copied. Null stays null.
RefPtr<Array> mutableList(RefPtr<Array> list)
{
    if (list && !list->isMutable())
        return list->mutableCopy();
    return list;
}

// Elements of another type are skipped. Only a null label leaves an entry out: an empty one still
// serves as a key. A null list gives an empty dictionary, not null.
template<typename Entry> RefPtr<Dictionary> byLabel(const RefPtr<Array>& list)
{
    auto result = Dictionary::create();
    if (!list)
        return result;
    for (const auto& element : *list) {
        auto* entry = element.as<Entry>();
        if (!entry)
            continue;
        String label = entry->label();
        if (!label.isNull())
            result->set(label, element);
    }
    return result;
}

RefPtr<Array> deepCloneList(const RefPtr<Array>& list)
{
    return list ? NSArrayExtended::deepClone(*list) : nullptr;
}

// Keeps the order of the list and passes over elements of another type. A null list gives an empty
// vector, the same as a list without entries.
template<typename Entry, typename Field>
std::vector<Field> fieldsOf(const RefPtr<Array>& list, Field (*convert)(const Entry&))
{
    std::vector<Field> result;
    if (!list)
        return result;
    for (const auto& element : *list) {
        if (auto* entry = element.as<Entry>())
            result.push_back(convert(*entry));
    }
    return result;
}

LabeledText phoneField(const KPContactPhone& phone)
{
    return { phone.label(), phone.phone() };
}

LabeledText emailField(const KPContactEmail& email)
{
    return { email.label(), email.email() };
}

LabeledText urlField(const KPContactURL& url)
{
    return { url.label(), url.url() };
}

PostalAddress addressField(const KPAddress& address)
{
    PostalAddress field = address.cnPostalAddress();
    field.label = address.label();
    return field;
}

InstantMessageAddress instantMessageField(const KPContactInstantMessage& message)
{
    return { message.label(), message.serviceType(), message.userName() };
}

// Reverses the dating done in loadFromContact: 29 February 1604 gives month 2, day 29 and no year,
// while 29 February 2000 keeps its year.
std::optional<ContactBirthday> birthdayField(const Value& birthday)
{
    auto date = dateOf(birthday);
    if (!date)
        return std::nullopt;
    DateComponents components = Calendar::current()->components(*date);
    if (components.month == DateComponents::undefined || components.day == DateComponents::undefined)
        return std::nullopt;
    ContactBirthday field;
    field.month = components.month;
    field.day = components.day;
    if (components.year != DateComponents::undefined && components.year != birthdayWithoutYear)
        field.year = components.year;
    return field;
}

} // namespace

KPContact::KPContact()
    : m_phones(Array::create())
    , m_emails(Array::create())
    , m_addresses(Array::create())
    , m_urls(Array::create())
    , m_instantMessages(Array::create())
{
}

// Only the partial fields are loaded. The lists stay null, not empty, until a full fetch or a
// setter fills them, so code that reads the list members directly must expect null.
KPContact::KPContact(const Contact& contact) : m_contactID(contact.identifier())
{
    loadFromContact(contact, false);
}

KPContact::~KPContact() = default;

RefPtr<KPContact> KPContact::contactWithContact(const Contact& contact)
{
    return make<KPContact>(contact);
}

String KPContact::parseLabel(const String& label)
{
    return KPContactEntryText::parseLabel(label);
}

ContactKeys KPContact::contactKeysToFetch()
{
    // Besides the value's own fields, what showing the contact needs (every part of the name, the note),
    // so that a record written back or exported as a vCard keeps them.
    return ContactKeys::Identifier | ContactKeys::GivenName | ContactKeys::FamilyName | ContactKeys::OrganizationName
        | ContactKeys::JobTitle | ContactKeys::DepartmentName | ContactKeys::Birthday | ContactKeys::PhoneNumbers
        | ContactKeys::EmailAddresses | ContactKeys::PostalAddresses | ContactKeys::UrlAddresses
        | ContactKeys::InstantMessageAddresses | ContactKeys::Note | ContactKeys::OtherFields;
}

ContactKeys KPContact::partialContactKeysToFetch()
{
    return ContactKeys::Identifier | ContactKeys::GivenName | ContactKeys::FamilyName | ContactKeys::OrganizationName;
}

// Makes every copy fetched before now stale without touching it; a contact reloads only when one
// of its getters is next called.
void KPContact::contactStoreDidChange(const Notification&)
{
    s_contactStoreChangeTimestamp = secondsSince1970();
}

double KPContact::contactStoreChangeTimestamp()
{
    return s_contactStoreChangeTimestamp;
}

// The identifier is taken over even when the fetch fails. A failure leaves the fields and fetch
// times as they were, so a stale copy stays stale and the next getter tries again.
void KPContact::loadFromContactsStore(const String& identifier, bool fetchFullContact)
{
    auto store = contactsStore();
    m_contactID = identifier;
    String error;
    auto contact = store->unifiedContact(
        identifier, fetchFullContact ? contactKeysToFetch() : partialContactKeysToFetch(), &error);
    if (!contact) {
        logLoadFailure(identifier, error);
        return;
    }
    loadFromContact(*contact, fetchFullContact);
}

// The record number is first translated to an identifier, then loaded partially. If it has none,
// the contact keeps its current identifier and fields, and the log shows the number instead.
void KPContact::loadFromAddressBook(const AddressBook& addressBook, int32_t recordID)
{
    String error;
    String identifier = addressBook.identifierForRecordID(recordID, &error);
    if (identifier.isNull()) {
        logLoadFailure(format("%d", { Value(recordID) }), error);
        return;
    }
    loadFromContactsStore(identifier, false);
}

void KPContact::loadFromContact(const Contact& contact, bool fetchFullContact)
{
    // Only the time for the kind of load done is set: a partial load must not make the job title
    // or the lists look fresh.
    if (fetchFullContact)
        m_fullContactFetchTimestamp = secondsSince1970();
    else
        m_partialContactFetchTimestamp = secondsSince1970();
    m_firstName = contact.givenName();
    m_lastName = contact.familyName();
    m_organization = contact.organizationName();
    if (fetchFullContact) {
        m_fullContactFetched = true;
        if (const auto& birthday = contact.birthday()) {
            DateComponents components;
            // A birthday without a year, say 29 February, becomes 29 February 1604; birthdayField
            // drops that year again on the way back.
            components.year = birthday->year.value_or(birthdayWithoutYear);
            components.month = birthday->month;
            components.day = birthday->day;
            if (auto date = Calendar::current()->dateFromComponents(components))
                m_birthday = KPDate::dateWithDate(*date, KPDate::DateOnly);
        }
        m_jobTitle = contact.jobTitle();
        m_department = contact.departmentName();

        // Each list is replaced by a new array rather than emptied, so an array that a getter
        // handed out earlier keeps its entries.
        m_phones = Array::create();
        for (const auto& phone : contact.phoneNumbers())
            m_phones->append(KPContactPhone::phoneWithLabel(phone.label, phone.value));
        m_emails = Array::create();
        for (const auto& email : contact.emailAddresses())
            m_emails->append(KPContactEmail::emailWithLabel(email.label, email.value));
        m_addresses = Array::create();
        for (const auto& address : contact.postalAddresses()) {
            m_addresses->append(KPAddress::addressWithLabel(
                address.label, address.street, address.city, address.state, address.postalCode, address.country));
        }
        m_urls = Array::create();
        for (const auto& url : contact.urlAddresses())
            m_urls->append(KPContactURL::urlWithLabel(url.label, url.value));
        m_instantMessages = Array::create();
        for (const auto& message : contact.instantMessageAddresses()) {
            m_instantMessages->append(
                KPContactInstantMessage::messageWithLabel(message.label, message.service, message.userName));
        }
    }
    // Must come last: the snapshot is built from the members set above, and one taken earlier
    // would make freshly loaded values look like changes to write back.
    rememberReadFields(fetchFullContact);
}

void KPContact::ensureFullContactFetched()
{
    // A contact made from scratch has nothing to fetch: its fields stay as set.
    if (m_contactID.isEmpty())
        return;
    // A full fetch made at 100 still holds after a change at 90, but not after one at 150. The
    // flag is needed too: before any fetch or change both times are 0, which alone would pass for
    // fresh.
    if (m_fullContactFetched && m_fullContactFetchTimestamp >= contactStoreChangeTimestamp())
        return;
    loadFromContactsStore(m_contactID, true);
}

void KPContact::ensurePartialContactFetched()
{
    if (m_contactID.isEmpty())
        return;
    // While no change has been seen the change time is 0, so nothing is fetched and names that
    // were set or restored from a stored record stand.
    if (m_partialContactFetchTimestamp >= contactStoreChangeTimestamp())
        return;
    // The partial load below does not renew the job title, the lists or the other full fields;
    // clearing the flag makes their next getter fetch them.
    m_fullContactFetched = false;
    loadFromContactsStore(m_contactID, false);
}

// The getters are const for callers yet may reload the contact, hence the const_cast. The fetch
// has to run before the member is read, since it may replace it.
#define KP_CONTACT_PARTIAL_FIELD(type, getter, member)                                                                 \
    type KPContact::getter() const                                                                                     \
    {                                                                                                                  \
        const_cast<KPContact*>(this)->ensurePartialContactFetched();                                                   \
        return member;                                                                                                 \
    }
// For a list, the getter returns the contact's own array, so appending to the result changes the
// contact.
#define KP_CONTACT_FULL_FIELD(type, getter, member)                                                                    \
    type KPContact::getter() const                                                                                     \
    {                                                                                                                  \
        const_cast<KPContact*>(this)->ensureFullContactFetched();                                                      \
        return member;                                                                                                 \
    }

KP_CONTACT_PARTIAL_FIELD(String, firstName, m_firstName)
KP_CONTACT_PARTIAL_FIELD(String, lastName, m_lastName)
KP_CONTACT_PARTIAL_FIELD(String, organization, m_organization)
KP_CONTACT_FULL_FIELD(String, jobTitle, m_jobTitle)
KP_CONTACT_FULL_FIELD(String, department, m_department)
KP_CONTACT_FULL_FIELD(Value, birthday, m_birthday)
KP_CONTACT_FULL_FIELD(String, note, m_note)
KP_CONTACT_FULL_FIELD(RefPtr<Array>, phones, m_phones)
KP_CONTACT_FULL_FIELD(RefPtr<Array>, emails, m_emails)
KP_CONTACT_FULL_FIELD(RefPtr<Array>, addresses, m_addresses)
KP_CONTACT_FULL_FIELD(RefPtr<Array>, urls, m_urls)
KP_CONTACT_FULL_FIELD(RefPtr<Array>, instantMessages, m_instantMessages)

#undef KP_CONTACT_PARTIAL_FIELD
#undef KP_CONTACT_FULL_FIELD

void KPContact::setPhones(RefPtr<Array> list)
{
    m_phones = mutableList(std::move(list));
}

void KPContact::setEmails(RefPtr<Array> list)
{
    m_emails = mutableList(std::move(list));
}

void KPContact::setAddresses(RefPtr<Array> list)
{
    m_addresses = mutableList(std::move(list));
}

void KPContact::setUrls(RefPtr<Array> list)
{
    m_urls = mutableList(std::move(list));
}

void KPContact::setInstantMessages(RefPtr<Array> list)
{
    m_instantMessages = mutableList(std::move(list));
}

RefPtr<Dictionary> KPContact::phoneByLabel() const
{
    return byLabel<KPContactPhone>(phones());
}

RefPtr<Dictionary> KPContact::emailByLabel() const
{
    return byLabel<KPContactEmail>(m_emails);
}

RefPtr<Dictionary> KPContact::addressByLabel() const
{
    return byLabel<KPAddress>(addresses());
}

RefPtr<Dictionary> KPContact::urlByLabel() const
{
    return byLabel<KPContactURL>(urls());
}

RefPtr<Dictionary> KPContact::instantMessageByLabel() const
{
    return byLabel<KPContactInstantMessage>(m_instantMessages);
}

String KPContact::fullName() const
{
    // Null names become empty text but the blank always stays: no first name and the last name
    // "Lee" give " Lee".
    String first = firstName();
    String last = lastName();
    return (first.isNull() ? String::empty() : first) + " " + (last.isNull() ? String::empty() : last);
}

// The blank is added only after a first name, so "" and "Lee" give "Lee". Two missing names give
// an empty text, which description takes as the sign to use the organisation.
static String nameText(const String& first, const String& last)
{
    StringBuilder text;
    text.append(first);
    if (!first.isEmpty())
        text.append(u' ');
    text.append(last);
    return text.toString();
}

String KPContact::description() const
{
    // Null means not made yet. A contact without name or organisation therefore keeps an empty
    // text, or the text would be built again on every call.
    if (m_description.isNull()) {
        String text = nameText(firstName(), lastName());
        m_description = text.isEmpty() ? organization() : text;
        if (m_description.isNull())
            m_description = String::empty();
    }
    return m_description;
}

String KPContact::detailedDescription() const
{
    StringBuilder text;
    auto line = [&](const String& part) {
        if (!part.isEmpty()) {
            text.append(part);
            text.append(u'\n');
        }
    };
    line(nameText(firstName(), lastName()));
    line(organization());
    line(jobTitle());
    // A list without entries leaves out its heading too. The line break that starts each heading
    // sets the section off from the text before it.
    auto section = [&](const char16_t* heading, const RefPtr<Array>& list) {
        if (!list || list->isEmpty())
            return;
        text.append(heading);
        for (const auto& entry : *list) {
            text.append(u"\u2219 ");
            text.append(entry.description());
            text.append(u'\n');
        }
    };
    section(u"\nAddresses:\n", addresses());
    section(u"\nPhones:\n", phones());
    section(u"\nEmails:\n", emails());
    return text.toString();
}

Value KPContact::image() const
{
    if (m_image || m_contactID.isEmpty())
        return m_image;
    String error;
    auto data = contactsStore()->imageData(m_contactID, &error);
    // No data and no error text is taken as a contact without a photo and is not logged. Neither
    // outcome is remembered, so the next call asks the store again.
    if (!data) {
        if (!error.isNull())
            logLoadFailure(m_contactID, error);
        return {};
    }
    m_image = ImageCodec::decode(data->span());
    return m_image;
}

// Starts from a newly fetched record with the full set of keys, not from the value's own copy, so
// that later edits by others are already in it when the changes go on top. Saving the result is
// left to the caller.
RefPtr<Contact> KPContact::cnContact() const
{
    RefPtr<Contact> contact;
    if (!m_contactID.isEmpty()) {
        String error;
        contact = contactsStore()->unifiedContact(m_contactID, contactKeysToFetch(), &error);
        if (!contact) {
            logLoadFailure(m_contactID, error);
            return nullptr;
        }
    } else {
        contact = Contact::create();
    }
    updateContact(*contact);
    return contact;
}

// Reads the members and not the getters: a getter could start a fetch and replace the very values
// that are to be compared.
RefPtr<Dictionary> KPContact::fieldRecord(bool fullFields) const
{
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("firstName", ValueTraits<String>::toValue(m_firstName));
    record->set("lastName", ValueTraits<String>::toValue(m_lastName));
    record->set("organization", ValueTraits<String>::toValue(m_organization));
    if (!fullFields)
        return record;
    record->set("jobTitle", ValueTraits<String>::toValue(m_jobTitle));
    record->set("department", ValueTraits<String>::toValue(m_department));
    if (auto date = dateOf(m_birthday))
        record->set("birthday", KPSerializer::objectForDateValue(*date));
    record->set("phones", serializer.serialize(m_phones, {}));
    record->set("emails", serializer.serialize(m_emails, {}));
    record->set("addresses", serializer.serialize(m_addresses, {}));
    record->set("urls", serializer.serialize(m_urls, {}));
    record->set("instantMessages", serializer.serialize(m_instantMessages, {}));
    return record;
}

void KPContact::rememberReadFields(bool fullFields)
{
    auto fields = fieldRecord(fullFields);
    // A full read replaces the snapshot. A partial one after it renews only the three names, so
    // the phones and other fields are still compared with what was last read of them.
    if (!m_readFields || fullFields) {
        m_readFields = fields;
        return;
    }
    for (const char* key : { "firstName", "lastName", "organization" })
        m_readFields->set(key, fields->get(key));
}

void KPContact::updateContact(Contact& contact) const
{
    // A value kept for a while (in a variable, in a saved action) holds what the record was when it
    // read it; only what changed since goes back, so later edits of the record by others stay.
    bool writeAll = !m_readFields || contact.identifier().isEmpty() || contact.identifier() != m_contactID;
    // Stored forms are compared, so an edit inside a phone or address entry counts as a change
    // even when the list is still the same array.
    auto current = fieldRecord(true);
    // A job title read as "Editor" and still "Editor" is not written; changed to "" it is written
    // and so clears the record's. If it was never read, "" is not written but "Editor" is.
    auto changed = [&](const char* key) {
        if (writeAll)
            return true;
        Value read = m_readFields->get(key);
        Value now = current->get(key);
        // A field the value never read (it was read partially) is unknown to it, not empty: only what was
        // given to the value since goes back, so the record's phones and addresses are not wiped.
        if (!read)
            return !(now.isNull() || (now.isString() && now.string().isEmpty()) || (now.as<Array>() && now.as<Array>()->count() == 0));
        return !now.isEqual(read);
    };

    if (changed("firstName"))
        contact.setGivenName(m_firstName);
    if (changed("lastName"))
        contact.setFamilyName(m_lastName);
    if (changed("organization"))
        contact.setOrganizationName(m_organization);
    if (changed("jobTitle"))
        contact.setJobTitle(m_jobTitle);
    if (changed("department"))
        contact.setDepartmentName(m_department);
    if (changed("birthday"))
        contact.setBirthday(birthdayField(m_birthday));
    if (changed("phones"))
        contact.setPhoneNumbers(fieldsOf<KPContactPhone>(m_phones, phoneField));
    if (changed("emails"))
        contact.setEmailAddresses(fieldsOf<KPContactEmail>(m_emails, emailField));
    if (changed("addresses")) {
        auto addresses = fieldsOf<KPAddress>(m_addresses, addressField);
        // An address the value kept unchanged keeps the parts it has no field for (post-office box,
        // extended address).
        for (auto& address : addresses) {
            for (const auto& existing : contact.postalAddresses()) {
                // The record's label is compared without its platform wrapping, so "_$!<Home>!$_"
                // matches "Home". An address with even one edited part, such as the street, finds
                // no match and takes nothing over.
                if (KPContactEntryText::parseLabel(existing.label) == address.label && existing.street == address.street
                    && existing.city == address.city && existing.state == address.state
                    && existing.postalCode == address.postalCode && existing.country == address.country) {
                    address.postOfficeBox = existing.postOfficeBox;
                    address.extendedAddress = existing.extendedAddress;
                    break;
                }
            }
        }
        // Set only after the loop, which still needs the record's previous addresses to copy from.
        contact.setPostalAddresses(std::move(addresses));
    }
    if (changed("urls"))
        contact.setUrlAddresses(fieldsOf<KPContactURL>(m_urls, urlField));
    if (changed("instantMessages"))
        contact.setInstantMessageAddresses(fieldsOf<KPContactInstantMessage>(m_instantMessages, instantMessageField));
}

// The fields are read through the getters, so a stale contact is fetched again before it is
// stored. A birthday that is not a date leaves its key out of the record.
RefPtr<Dictionary> KPContact::store(const Value& context) const
{
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("firstName", ValueTraits<String>::toValue(firstName()));
    record->set("lastName", ValueTraits<String>::toValue(lastName()));
    record->set("organization", ValueTraits<String>::toValue(organization()));
    record->set("jobTitle", ValueTraits<String>::toValue(jobTitle()));
    record->set("department", ValueTraits<String>::toValue(department()));
    if (auto date = dateOf(birthday()))
        record->set("birthday", KPSerializer::objectForDateValue(*date));
    record->set("note", ValueTraits<String>::toValue(note()));
    record->set("contactID", ValueTraits<String>::toValue(m_contactID));
    record->set("phones", serializer.serialize(phones(), context));
    record->set("emails", serializer.serialize(emails(), context));
    record->set("addresses", serializer.serialize(addresses(), context));
    record->set("urls", serializer.serialize(urls(), context));
    record->set("instantMessages", serializer.serialize(instantMessages(), context));
    return record;
}

RefPtr<Object> KPContact::clone() const
{
    // The snapshot is copied last because the getters called before it may reload the contact and
    // replace it. The copy needs a dictionary of its own, as a later partial load writes into it
    // in place.
    auto copy = make<KPContact>();
    copy->m_firstName = firstName();
    copy->m_lastName = lastName();
    copy->m_organization = organization();
    copy->m_jobTitle = jobTitle();
    copy->m_department = department();
    copy->m_birthday = birthday();
    copy->m_note = note();
    copy->m_contactID = m_contactID;
    copy->m_phones = deepCloneList(phones());
    copy->m_emails = deepCloneList(emails());
    copy->m_addresses = deepCloneList(addresses());
    copy->m_urls = deepCloneList(urls());
    copy->m_instantMessages = deepCloneList(instantMessages());
    // The copy writes back the same changes as the original would.
    copy->m_readFields = m_readFields ? m_readFields->mutableCopy() : nullptr;
    return copy;
}

void KPContact::loadCompleted()
{
    // The values restored from the stored record become the snapshot. Without one, updateContact
    // would write every field and undo later edits of the store's record.
    rememberReadFields(true);
}
