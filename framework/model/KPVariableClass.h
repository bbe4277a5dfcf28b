#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <vector>

namespace Orvex {
class ClassInfo;
}

// The type of a variable, an argument, a task's output or a property reached on a value: an optional
// collection class (a list or a map) and the class of the value or of each element. Classes are compared
// by identity. The type has no equality of its own: two types are the same only when they are one
// object, so callers compare the two classes.
class KPVariableClass final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPVariableClass, Orvex::Object)
public:
    KPVariableClass() = default;
    KPVariableClass(const Orvex::ClassInfo* collectionClass, const Orvex::ClassInfo* elementClass)
        : m_collectionClass(collectionClass)
        , m_elementClass(elementClass)
    {
    }

    // Exactly these two classes, the collection's first.
    static Orvex::RefPtr<KPVariableClass> variableClass(
        const Orvex::ClassInfo* collectionClass, const Orvex::ClassInfo* elementClass);
    // A list or map class (or a subclass) gives that collection of texts; any other class, or none, a
    // single value of that class.
    static Orvex::RefPtr<KPVariableClass> variableClass(const Orvex::ClassInfo* valueClass);

    // The display name of a class ("Contact Phone"), matched by class identity, so a subclass does not
    // take its superclass's name; a class without one shows its runtime name. The rows name classes by
    // runtime name and are matched at every lookup against the class registered under that name now, so
    // a class registered after the first lookup (a task's value class, a platform stand-in) still finds
    // its row, and a class that is not (or not yet) registered has none.
    static Orvex::String variableClassName(const Orvex::ClassInfo*);
    // The classes a user may pick as an element type, ordered by display name; only the classes that are
    // registered at the time of the call.
    static std::vector<const Orvex::ClassInfo*> listVariableClasses();

    const Orvex::ClassInfo* collectionClass() const { return m_collectionClass; }
    void setCollectionClass(const Orvex::ClassInfo* info) { m_collectionClass = info; }
    const Orvex::ClassInfo* elementClass() const { return m_elementClass; }
    void setElementClass(const Orvex::ClassInfo* info) { m_elementClass = info; }
    // The collection class when there is one, else the element class: the class under which tables keyed
    // by class are consulted for the type as a whole.
    const Orvex::ClassInfo* variableClass() const { return m_collectionClass ? m_collectionClass : m_elementClass; }

    Orvex::String collectionClassTitle() const;
    Orvex::String elementClassTitle() const;
    // Runtime names; setting one resolves the class by name, an unknown name leaving none.
    Orvex::String collectionClassName() const;
    void setCollectionClassName(Orvex::String);
    Orvex::String elementClassName() const;
    void setElementClassName(Orvex::String);

    // "Array of Contact", "Map of String->Contact Phone", "Contact"; null without an element class.
    Orvex::String description() const override;
    // The text form used after "::" in argument declarations: display names without blanks, "%@ of %@"
    // with a collection ("Array of ContactPhone", "Map of Contact"); null without an element class.
    Orvex::String typeString() const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    const Orvex::ClassInfo* m_collectionClass { nullptr };
    const Orvex::ClassInfo* m_elementClass { nullptr };
};
