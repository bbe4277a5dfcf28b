#include "utilities/KPContactPhone.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPContactEntryText.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContactPhone,
    b.property<&KPContactPhone::label, &KPContactPhone::setLabel>("label");
    b.property<&KPContactPhone::phone, &KPContactPhone::setPhone>("phone");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

KPContactPhone::KPContactPhone(const String& label, const String& phone)
    : m_label(KPContactEntryText::parseLabel(label))
    , m_phone(phone)
{
}

RefPtr<KPContactPhone> KPContactPhone::phoneWithLabel(const String& label, const String& phone)
{
    return make<KPContactPhone>(label, phone);
}

String KPContactPhone::label() const
{
    std::lock_guard lock(m_lock);
    return m_label;
}

void KPContactPhone::setLabel(String label)
{
    std::lock_guard lock(m_lock);
    m_label = std::move(label);
    m_description = {};
}

String KPContactPhone::phone() const
{
    std::lock_guard lock(m_lock);
    return m_phone;
}

void KPContactPhone::setPhone(String phone)
{
    std::lock_guard lock(m_lock);
    m_phone = std::move(phone);
    m_description = {};
}

String KPContactPhone::description() const
{
    std::lock_guard lock(m_lock);
    if (m_description.isNull())
        m_description = KPContactEntryText::labelled(m_label, m_phone);
    return m_description;
}

bool KPContactPhone::isEqualToPhone(const KPContactPhone* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return label() == other->label() && phone() == other->phone();
}

bool KPContactPhone::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToPhone(static_cast<const KPContactPhone*>(&other));
}

size_t KPContactPhone::hash() const
{
    return label().hash() * 31 + phone().hash();
}

RefPtr<Dictionary> KPContactPhone::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("label", ValueTraits<String>::toValue(label()));
    record->set("phone", ValueTraits<String>::toValue(phone()));
    return record;
}

RefPtr<Object> KPContactPhone::clone() const
{
    auto copy = make<KPContactPhone>();
    copy->m_label = label();
    copy->m_phone = phone();
    return copy;
}
