/*
 * Keeps a contact's messaging account as three texts under one lock and turns it into a display
 * text, a stored record, a hash or a copy. The constructor strips the label's platform wrapping,
 * while the setters take texts as they come. Each setter also clears the cached description, which
 * is rebuilt on the next request. Comparing, hashing and storing read through the locking getters,
 * so they must not run with the lock held.
 */
#include "utilities/KPContactInstantMessage.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPContactEntryText.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContactInstantMessage,
    b.property<&KPContactInstantMessage::label, &KPContactInstantMessage::setLabel>("label");
    b.property<&KPContactInstantMessage::userName, &KPContactInstantMessage::setUserName>("userName");
    b.property<&KPContactInstantMessage::serviceType, &KPContactInstantMessage::setServiceType>("serviceType");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

KPContactInstantMessage::KPContactInstantMessage(const String& label, const String& serviceType, const String& userName)
    : m_label(KPContactEntryText::parseLabel(label))
    , m_userName(userName)
    , m_serviceType(serviceType)
{
}

// The service comes before the user name here, unlike in the property list; both are strings, so
// swapped arguments still compile.
RefPtr<KPContactInstantMessage> KPContactInstantMessage::messageWithLabel(
    const String& label, const String& serviceType, const String& userName)
{
    return make<KPContactInstantMessage>(label, serviceType, userName);
}

String KPContactInstantMessage::label() const
{
    std::lock_guard lock(m_lock);
    return m_label;
}

void KPContactInstantMessage::setLabel(String label)
{
    std::lock_guard lock(m_lock);
    m_label = std::move(label);
    // Null is the mark that makes description() build the text again.
    m_description = {};
}

String KPContactInstantMessage::userName() const
{
    std::lock_guard lock(m_lock);
    return m_userName;
}

void KPContactInstantMessage::setUserName(String userName)
{
    std::lock_guard lock(m_lock);
    m_userName = std::move(userName);
    m_description = {};
}

String KPContactInstantMessage::serviceType() const
{
    std::lock_guard lock(m_lock);
    return m_serviceType;
}

void KPContactInstantMessage::setServiceType(String serviceType)
{
    std::lock_guard lock(m_lock);
    m_serviceType = std::move(serviceType);
    m_description = {};
}

String KPContactInstantMessage::description() const
{
    // The fields are read directly below, since label() would lock the same non-recursive mutex
    // again.
    std::lock_guard lock(m_lock);
    if (m_description.isNull()) {
        String bracketed = m_label;
        // Label "home", service "Chat" and user "u1" give "<home: Chat>u1"; without the label the
        // result is "<Chat>u1".
        if (!m_serviceType.isEmpty())
            bracketed = m_label.isEmpty() ? m_serviceType : m_label + ": " + m_serviceType;
        m_description = KPContactEntryText::labelled(bracketed, m_userName);
    }
    return m_description;
}

bool KPContactInstantMessage::isEqualToMessage(const KPContactInstantMessage* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    // Each getter releases its lock before the next one runs, so two threads comparing the same
    // pair in opposite order cannot block each other.
    return label() == other->label() && userName() == other->userName() && serviceType() == other->serviceType();
}

bool KPContactInstantMessage::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToMessage(static_cast<const KPContactInstantMessage*>(&other));
}

size_t KPContactInstantMessage::hash() const
{
    // 961 is 31 * 31: part hashes 1, 2 and 3 give 961 + 62 + 3 = 1026. The parts are the ones
    // isEqualToMessage compares.
    return label().hash() * 961 + userName().hash() * 31 + serviceType().hash();
}

RefPtr<Dictionary> KPContactInstantMessage::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("label", ValueTraits<String>::toValue(label()));
    record->set("userName", ValueTraits<String>::toValue(userName()));
    record->set("serviceType", ValueTraits<String>::toValue(serviceType()));
    return record;
}

RefPtr<Object> KPContactInstantMessage::clone() const
{
    auto copy = make<KPContactInstantMessage>();
    // Only the source is locked, as no other thread has the copy yet; its description is left null
    // and built on demand.
    std::lock_guard lock(m_lock);
    copy->m_label = m_label;
    copy->m_userName = m_userName;
    copy->m_serviceType = m_serviceType;
    return copy;
}
