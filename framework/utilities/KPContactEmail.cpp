#include "utilities/KPContactEmail.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPContactEntryText.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContactEmail,
    b.property<&KPContactEmail::label, &KPContactEmail::setLabel>("label");
    b.property<&KPContactEmail::email, &KPContactEmail::setEmail>("email");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

KPContactEmail::KPContactEmail(const String& label, const String& email)
    : m_label(KPContactEntryText::parseLabel(label))
    , m_email(email)
{
}

RefPtr<KPContactEmail> KPContactEmail::emailWithLabel(const String& label, const String& email)
{
    return make<KPContactEmail>(label, email);
}

String KPContactEmail::label() const
{
    std::lock_guard lock(m_lock);
    return m_label;
}

void KPContactEmail::setLabel(String label)
{
    std::lock_guard lock(m_lock);
    m_label = std::move(label);
    m_description = {};
}

String KPContactEmail::email() const
{
    std::lock_guard lock(m_lock);
    return m_email;
}

void KPContactEmail::setEmail(String email)
{
    std::lock_guard lock(m_lock);
    m_email = std::move(email);
    m_description = {};
}

String KPContactEmail::description() const
{
    std::lock_guard lock(m_lock);
    if (m_description.isNull())
        m_description = KPContactEntryText::labelled(m_label, m_email);
    return m_description;
}

bool KPContactEmail::isEqualToEmail(const KPContactEmail* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return label() == other->label() && email() == other->email();
}

bool KPContactEmail::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToEmail(static_cast<const KPContactEmail*>(&other));
}

size_t KPContactEmail::hash() const
{
    return label().hash() * 31 + email().hash();
}

RefPtr<Dictionary> KPContactEmail::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("label", ValueTraits<String>::toValue(label()));
    record->set("email", ValueTraits<String>::toValue(email()));
    return record;
}

RefPtr<Object> KPContactEmail::clone() const
{
    auto copy = make<KPContactEmail>();
    copy->m_label = label();
    copy->m_email = email();
    return copy;
}
