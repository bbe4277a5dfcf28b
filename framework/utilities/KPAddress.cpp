/*
 * Keeps the parts of a postal address behind one lock and derives two texts from them, with and
 * without the label. The property methods go through part() and setPart(), which take the lock,
 * while the texts come from composeLocked(), which expects it to be held already. The one-line
 * text without the label also decides equality and the hash. Whatever changes a part must clear
 * both kept texts under the same lock, or readers would see an old address.
 */
#include "utilities/KPAddress.h"

#include "contacts/Contact.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEntryText.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPAddress,
    b.property<&KPAddress::label>("label");
    b.property<&KPAddress::street, &KPAddress::setStreet>("street");
    b.property<&KPAddress::city, &KPAddress::setCity>("city");
    b.property<&KPAddress::state, &KPAddress::setState>("state");
    b.property<&KPAddress::zip, &KPAddress::setZip>("zip");
    b.property<&KPAddress::country, &KPAddress::setCountry>("country");
    b.property<&KPAddress::address>("address");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

namespace {

// An entry that is missing or not a text reads as the null text, so a malformed dictionary still
// makes an address.
String textFor(const Dictionary& dictionary, const char* key)
{
    Value value = dictionary.get(key);
    return value.isString() ? value.string() : String();
}

} // namespace

KPAddress::KPAddress(const String& label, const String& street, const String& city, const String& state,
    const String& zip, const String& country)
    : m_label(KPContactEntryText::parseLabel(label))
    , m_street(street)
    , m_city(city)
    , m_state(state)
    , m_zip(zip)
    , m_country(country)
{
}

RefPtr<KPAddress> KPAddress::addressWithLabel(const String& label, const String& street, const String& city,
    const String& state, const String& zip, const String& country)
{
    return make<KPAddress>(label, street, city, state, zip, country);
}

KPAddress::KPAddress(const Dictionary& dictionary)
    : m_street(textFor(dictionary, streetKey))
    , m_city(textFor(dictionary, cityKey))
    , m_state(textFor(dictionary, stateKey))
    , m_zip(textFor(dictionary, zipKey))
    , m_country(textFor(dictionary, countryKey))
{
}

RefPtr<KPAddress> KPAddress::addressWithDictionary(const Dictionary& dictionary)
{
    return make<KPAddress>(dictionary);
}

// The types are tried in turn and the first match decides, even when it yields null: a location
// without an address is not looked at further. A value that already is an address is returned as
// the same object, so changes to the result reach the original.
RefPtr<KPAddress> KPAddress::addressForValue(const Value& value)
{
    if (auto* address = value.as<KPAddress>())
        return address;
    if (auto* location = value.as<KPLocation>())
        return location->address();
    if (auto* contact = value.as<KPContact>()) {
        auto addresses = contact->addresses();
        return addresses ? addresses->first().asRef<KPAddress>() : nullptr;
    }
    return nullptr;
}

// Returns a copy made under the lock, so the caller never holds a reference into a field that
// another thread may be replacing.
String KPAddress::part(String KPAddress::*field) const
{
    std::lock_guard lock(m_lock);
    return this->*field;
}

// The part and both kept texts change in one locked step, so no reader can pair a new part with an
// old text. The null text marks them as not yet made.
void KPAddress::setPart(String KPAddress::*field, String value)
{
    std::lock_guard lock(m_lock);
    this->*field = std::move(value);
    m_address = {};
    m_description = {};
}

String KPAddress::label() const
{
    return part(&KPAddress::m_label);
}

String KPAddress::street() const
{
    return part(&KPAddress::m_street);
}

void KPAddress::setStreet(String value)
{
    setPart(&KPAddress::m_street, std::move(value));
}

String KPAddress::city() const
{
    return part(&KPAddress::m_city);
}

void KPAddress::setCity(String value)
{
    setPart(&KPAddress::m_city, std::move(value));
}

String KPAddress::state() const
{
    return part(&KPAddress::m_state);
}

void KPAddress::setState(String value)
{
    setPart(&KPAddress::m_state, std::move(value));
}

String KPAddress::zip() const
{
    return part(&KPAddress::m_zip);
}

void KPAddress::setZip(String value)
{
    setPart(&KPAddress::m_zip, std::move(value));
}

String KPAddress::country() const
{
    return part(&KPAddress::m_country);
}

void KPAddress::setCountry(String value)
{
    setPart(&KPAddress::m_country, std::move(value));
}

// The caller must hold m_lock; the mutex is not recursive, so calling street() or another locking
// getter from here would deadlock. Label "home", street "1 Main St" and city "Springfield" give
// "<home>1 Main St, Springfield, , , ".
String KPAddress::composeLocked(bool withLabel) const
{
    StringBuilder text;
    if (withLabel && !m_label.isEmpty()) {
        text.append(u'<');
        text.append(m_label);
        text.append(u'>');
    }
    bool first = true;
    for (const String* part : { &m_street, &m_city, &m_state, &m_zip, &m_country }) {
        // The separator depends on the position and not on whether a part is empty, so the text
        // has four separators even for an empty address.
        if (!first)
            text.append(u", ");
        first = false;
        text.append(*part);
    }
    return text.toString();
}

String KPAddress::address() const
{
    std::lock_guard lock(m_lock);
    // Null means not made yet. A composed text contains at least its separators, so even an empty
    // address is composed once and then kept.
    if (m_address.isNull())
        m_address = composeLocked(false);
    return m_address;
}

// Composes afresh at each call and leaves the kept texts alone, unlike description().
String KPAddress::composeDescription(bool withLabel) const
{
    std::lock_guard lock(m_lock);
    return composeLocked(withLabel);
}

String KPAddress::description() const
{
    std::lock_guard lock(m_lock);
    if (m_description.isNull())
        m_description = composeLocked(true);
    return m_description;
}

PostalAddress KPAddress::cnPostalAddress() const
{
    std::lock_guard lock(m_lock);
    PostalAddress address;
    address.street = m_street;
    address.city = m_city;
    address.state = m_state;
    address.postalCode = m_zip;
    address.country = m_country;
    return address;
}

// Works in one direction: this address supplies the street and the other one the rest. An address
// with only "1 Main St" merged with one holding "Springfield" and "12345" takes both; if the other
// has a street too, nothing changes.
bool KPAddress::merge(const KPAddress& other)
{
    if (&other == this)
        return false;
    // The other address is read through its locking getters before this lock is taken. Holding
    // both locks at once could deadlock when two threads merge the same pair in opposite
    // directions.
    String otherStreet = other.street();
    String city = other.city();
    String state = other.state();
    String zip = other.zip();
    String country = other.country();
    std::lock_guard lock(m_lock);
    if (m_street.isEmpty() || !m_city.isEmpty() || !m_state.isEmpty() || !m_country.isEmpty() || !m_zip.isEmpty()
        || !otherStreet.isEmpty())
        return false;
    m_city = std::move(city);
    m_state = std::move(state);
    m_zip = std::move(zip);
    m_country = std::move(country);
    m_address = {};
    m_description = {};
    return true;
}

// Compares the same text that hash() uses, so equal addresses hash alike. Null and empty parts
// compose alike and therefore compare equal. Each text is fetched under its own lock, one after
// the other.
bool KPAddress::isEqualToAddress(const KPAddress* other) const
{
    if (other == this)
        return true;
    return other && address() == other->address();
}

bool KPAddress::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    // The class check must come before the static_cast below, which checks nothing itself.
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToAddress(static_cast<const KPAddress*>(&other));
}

// Reads the fields directly under one lock, so the record shows a single state of the address; the
// getters would try to lock again.
RefPtr<Dictionary> KPAddress::store(const Value&) const
{
    std::lock_guard lock(m_lock);
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("label", ValueTraits<String>::toValue(m_label));
    record->set("street", ValueTraits<String>::toValue(m_street));
    record->set("city", ValueTraits<String>::toValue(m_city));
    record->set("state", ValueTraits<String>::toValue(m_state));
    record->set("zip", ValueTraits<String>::toValue(m_zip));
    record->set("country", ValueTraits<String>::toValue(m_country));
    return record;
}

// Holding this lock while building the copy is fine, since the new object has its own. The label
// passes through parseLabel again, and the copy starts without kept texts.
RefPtr<Object> KPAddress::clone() const
{
    std::lock_guard lock(m_lock);
    return addressWithLabel(m_label, m_street, m_city, m_state, m_zip, m_country);
}

void KPAddress::load(const Dictionary& record)
{
    std::lock_guard lock(m_lock);
    // A key that is missing or holds something other than a text leaves the field as it was. The
    // label is taken as stored, without parseLabel.
    auto read = [&](const char* key, String& field) {
        Value value = record.get(key);
        if (value.isString())
            field = value.string();
    };
    read("label", m_label);
    read("street", m_street);
    read("city", m_city);
    read("state", m_state);
    read("zip", m_zip);
    read("country", m_country);
    m_address = {};
    m_description = {};
}
