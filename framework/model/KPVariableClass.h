#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"

namespace Orvex {
class ClassInfo;
}

// The type of a variable, an argument or a value: an optional collection class (a list or a map) and
// the class of the value or of each element. Two types are the same only when they are one object;
// callers compare the two classes.
//
// TODO(lead): minimal form made for the variable contexts; the model's full type (display names,
// type text, pickable list) replaces this file when it lands.
class KPVariableClass final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPVariableClass, Orvex::Object)
public:
    KPVariableClass() = default;
    KPVariableClass(const Orvex::ClassInfo* collectionClass, const Orvex::ClassInfo* elementClass)
        : m_collectionClass(collectionClass)
        , m_elementClass(elementClass)
    {
    }

    static Orvex::RefPtr<KPVariableClass> variableClass(
        const Orvex::ClassInfo* collectionClass, const Orvex::ClassInfo* elementClass);
    // A list class gives a list of texts, a map class a map of texts, any other class a single value.
    static Orvex::RefPtr<KPVariableClass> variableClass(const Orvex::ClassInfo* valueClass);

    const Orvex::ClassInfo* collectionClass() const { return m_collectionClass; }
    void setCollectionClass(const Orvex::ClassInfo* info) { m_collectionClass = info; }
    const Orvex::ClassInfo* elementClass() const { return m_elementClass; }
    void setElementClass(const Orvex::ClassInfo* info) { m_elementClass = info; }
    // The collection class when there is one, else the element class.
    const Orvex::ClassInfo* variableClass() const { return m_collectionClass ? m_collectionClass : m_elementClass; }

    Orvex::String collectionClassName() const;
    void setCollectionClassName(Orvex::String);
    Orvex::String elementClassName() const;
    void setElementClassName(Orvex::String);

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    const Orvex::ClassInfo* m_collectionClass { nullptr };
    const Orvex::ClassInfo* m_elementClass { nullptr };
};
