#include "utilities/KPContactURL.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPContactEntryText.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPContactURL,
    b.property<&KPContactURL::label, &KPContactURL::setLabel>("label");
    b.property<&KPContactURL::url, &KPContactURL::setUrl>("url");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

KPContactURL::KPContactURL(const String& label, const String& url)
    : m_label(KPContactEntryText::parseLabel(label))
    , m_url(url)
{
}

RefPtr<KPContactURL> KPContactURL::urlWithLabel(const String& label, const String& url)
{
    return make<KPContactURL>(label, url);
}

String KPContactURL::label() const
{
    std::lock_guard lock(m_lock);
    return m_label;
}

void KPContactURL::setLabel(String label)
{
    std::lock_guard lock(m_lock);
    m_label = std::move(label);
    m_description = {};
}

String KPContactURL::url() const
{
    std::lock_guard lock(m_lock);
    return m_url;
}

void KPContactURL::setUrl(String url)
{
    std::lock_guard lock(m_lock);
    m_url = std::move(url);
    m_description = {};
}

String KPContactURL::description() const
{
    std::lock_guard lock(m_lock);
    if (m_description.isNull())
        m_description = KPContactEntryText::labelled(m_label, m_url);
    return m_description;
}

bool KPContactURL::isEqualToUrl(const KPContactURL* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return label() == other->label() && url() == other->url();
}

bool KPContactURL::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToUrl(static_cast<const KPContactURL*>(&other));
}

size_t KPContactURL::hash() const
{
    return label().hash() * 31 + url().hash();
}

RefPtr<Dictionary> KPContactURL::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("label", ValueTraits<String>::toValue(label()));
    record->set("url", ValueTraits<String>::toValue(url()));
    return record;
}

RefPtr<Object> KPContactURL::clone() const
{
    auto copy = make<KPContactURL>();
    copy->m_label = label();
    copy->m_url = url();
    return copy;
}
