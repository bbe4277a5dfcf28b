/*
 * A small value object pairing a decoded text with its kind, made by codeWithCode() or filled
 * through its setters. Equality looks at the text alone, in step with hash() in the header.
 * Changing the code of an object that sits in a hashed collection therefore changes the hash it
 * was filed under.
 */
#include "utilities/KPBarCode.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPBarCode,
    b.property<&KPBarCode::type, &KPBarCode::setType>("type");
    b.property<&KPBarCode::code, &KPBarCode::setCode>("code");
    b.conforms(KPSerializableProtocols::serializable))
// clang-format on

KPBarCode::KPBarCode(const String& code, const String& type) : m_type(type), m_code(code)
{
}

// Both parameters are texts, so swapping them compiles: the code comes first here, though the type
// is the first field.
RefPtr<KPBarCode> KPBarCode::codeWithCode(const String& code, const String& type)
{
    return make<KPBarCode>(code, type);
}

bool KPBarCode::isEqualToCode(const KPBarCode* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return m_code == other->m_code;
}

bool KPBarCode::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (!other.isMemberOf(staticClass()))
        return false;
    return isEqualToCode(static_cast<const KPBarCode*>(&other));
}

RefPtr<Dictionary> KPBarCode::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("type", ValueTraits<String>::toValue(m_type));
    record->set("code", ValueTraits<String>::toValue(m_code));
    return record;
}

// Returns this very object; the const_cast is needed because the method is const. A later
// setCode() on the "copy" shows in the original as well.
RefPtr<Object> KPBarCode::clone() const
{
    return const_cast<KPBarCode*>(this);
}
