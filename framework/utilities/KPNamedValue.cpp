/*
 * Implements an editable pair of texts that copies itself and writes itself as a flat record. The
 * record's "name" and "value" keys match the registered property names, so renaming one side alone
 * would break that match.
 */
#include "utilities/KPNamedValue.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPNamedValue,
    b.property<&KPNamedValue::name, &KPNamedValue::setName>("name");
    b.property<&KPNamedValue::value, &KPNamedValue::setValue>("value");
    b.conforms(KPSerializableProtocols::serializable);
    b.conforms(KPSerializableProtocols::cloneable))
// clang-format on

KPNamedValue::KPNamedValue(String name, String value) : m_name(std::move(name)), m_value(std::move(value))
{
}

RefPtr<KPNamedValue> KPNamedValue::valueWithName(String name, String value)
{
    return make<KPNamedValue>(std::move(name), std::move(value));
}

RefPtr<Object> KPNamedValue::clone() const
{
    // The copy has its own fields, so setName() or setValue() on it leaves the original unchanged.
    return make<KPNamedValue>(m_name, m_value);
}

RefPtr<Dictionary> KPNamedValue::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    // Setting nil leaves the key out, as an absent text should.
    record->set("name", ValueTraits<String>::toValue(m_name));
    record->set("value", ValueTraits<String>::toValue(m_value));
    return record;
}
