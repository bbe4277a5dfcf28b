#include "model/KPVariableClass.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPVariableClass,
    b.property<&KPVariableClass::collectionClassName, &KPVariableClass::setCollectionClassName>("collectionClassName");
    b.property<&KPVariableClass::elementClassName, &KPVariableClass::setElementClassName>("elementClassName");
    b.conforms(KPSerializableProtocols::serializable))

RefPtr<KPVariableClass> KPVariableClass::variableClass(const ClassInfo* collectionClass, const ClassInfo* elementClass)
{
    return make<KPVariableClass>(collectionClass, elementClass);
}

RefPtr<KPVariableClass> KPVariableClass::variableClass(const ClassInfo* valueClass)
{
    if (valueClass
        && (valueClass->isSubclassOf(Array::staticClass()) || valueClass->isSubclassOf(Dictionary::staticClass())))
        return make<KPVariableClass>(valueClass, &Classes::NSString());
    return make<KPVariableClass>(nullptr, valueClass);
}

String KPVariableClass::collectionClassName() const
{
    return m_collectionClass ? m_collectionClass->name() : String();
}

void KPVariableClass::setCollectionClassName(String name)
{
    m_collectionClass = name.isNull() ? nullptr : ClassInfo::named(name);
}

String KPVariableClass::elementClassName() const
{
    return m_elementClass ? m_elementClass->name() : String();
}

void KPVariableClass::setElementClassName(String name)
{
    m_elementClass = name.isNull() ? nullptr : ClassInfo::named(name);
}

RefPtr<Dictionary> KPVariableClass::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    if (m_collectionClass)
        record->set("collectionClassName", m_collectionClass->name());
    if (m_elementClass)
        record->set("elementClassName", m_elementClass->name());
    return record;
}

RefPtr<Object> KPVariableClass::clone() const
{
    return make<KPVariableClass>(m_collectionClass, m_elementClass);
}
