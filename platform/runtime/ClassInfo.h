#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Orvex {

class Object;
class Value;

// One declared property of a class: what key-value coding reads and writes by name, and the declared
// type that type-checked assignment tests values against. The type is kept in the platform's encoding:
// "@\"NSString\"" for an object of a class, "@\"NSObject<KPSerializable>\"" with protocols, "@" for any
// object, and "B", "i", "I", "q", "Q", "f", "d" for booleans and numbers.
struct PropertyInfo {
    String name;
    std::string typeEncoding;
    Value (*getter)(const Value& self) = nullptr;
    void (*setter)(const Value& self, const Value& value) = nullptr;

    bool isReadOnly() const { return !setter; }
};

// Data that a layer above the runtime attaches to a class while it is declared (the framework's table of
// stored fields); owned by the class.
class ClassExtension {
public:
    virtual ~ClassExtension() = default;
};

class ClassInfo;

// A class's entry in the table of classes of the file that defines it (ORVEX_REGISTER_CLASS): its name,
// ASCII, and the accessor that makes it. Aligned to its size, so that the records of all a file's objects
// lie one after another.
struct alignas(16) ClassRecord {
    const char* name;
    ClassInfo& (*accessor)();
};

// The runtime description of a class: name, superclass, how to make a plain instance, declared
// properties and adopted protocols. Classes register their names as records of their file, which the
// registry reads at the first lookup by name, and are made when first looked up or used; a class's
// declaration (properties, protocols, extension) and the categories other files add to it run once,
// when one of them is first asked for, so that a process pays only for the classes it uses. Read-only
// once declared.
class ClassInfo {
public:
    using Factory = RefPtr<Object> (*)();
    using Declaration = void (*)(ClassInfo&);

    ClassInfo(const char* name, const ClassInfo* superclass, Factory factory = nullptr, Declaration = nullptr);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const String& name() const { return m_name; }
    const ClassInfo* superclass() const { return m_superclass; }
    // True for the class itself and for every class derived from it.
    bool isSubclassOf(const ClassInfo& other) const;

    bool canMake() const { return m_factory; }
    // A new instance made with the plain initialiser, or null for classes that cannot be made by name.
    RefPtr<Object> make() const;

    void addProperty(PropertyInfo);
    // The property of this class or of the nearest superclass that declares it.
    const PropertyInfo* findProperty(const String& name) const;
    const PropertyInfo* findProperty(std::u16string_view name) const;
    const std::deque<PropertyInfo>& declaredProperties() const
    {
        ensureDeclared();
        return m_properties;
    }
    // Every property of the class and its superclasses, the root's first.
    std::vector<const PropertyInfo*> allProperties() const;

    void addProtocol(const String& protocol);
    bool conformsTo(const String& protocol) const;
    const std::vector<String>& protocols() const
    {
        ensureDeclared();
        return m_protocols;
    }

    // Set while the class is declared, read-only afterwards; a second call replaces the first.
    void setExtension(std::unique_ptr<ClassExtension> extension) { m_extension = std::move(extension); }
    const ClassExtension* extension() const
    {
        ensureDeclared();
        return m_extension.get();
    }

    // Runs the class's declaration once. Re-entry from the same thread, as happens when a declaration
    // reaches its own class, returns at once.
    void ensureDeclared() const
    {
        if (m_declared.load(std::memory_order_acquire) != Declared)
            const_cast<ClassInfo*>(this)->declareOnce();
    }

    static const ClassInfo* named(const String& name);
    static void registerClass(const ClassInfo&);
    // Registers the class that `accessor` makes under `name` (ASCII, a constant of the program) without
    // making it: a lookup by name makes it. A later registration of a name replaces the earlier one.
    static bool registerClass(const char* name, ClassInfo& (*accessor)());
    // Registers the records of a loaded file, in order, as registerClass does each; a file's records
    // are taken once however often they are handed in.
    static bool registerRecords(const ClassRecord* begin, const ClassRecord* end);
    // Adds a category to the class that `accessor` answers: `declaration` runs after the class's own
    // declaration, when the class is declared (at once if it already is).
    static bool addCategory(ClassInfo& (*accessor)(), Declaration);
    static std::vector<const ClassInfo*> allClasses();
    // Runs the declaration of every registered class that has not run it yet.
    static void declareAllClasses();

private:
    enum DeclarationState { Undeclared, Declaring, Declared };
    void declareOnce();

    String m_name;
    const ClassInfo* m_superclass;
    Factory m_factory;
    Declaration m_declaration;
    std::deque<PropertyInfo> m_properties;
    // Found by String or by a part of one (the steps of a key path) without making a String.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(const String& name) const { return name.hash(); }
        size_t operator()(std::u16string_view name) const { return String::hashUnits(name); }
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(const String& a, const String& b) const { return a == b; }
        bool operator()(std::u16string_view a, const String& b) const { return a == b.view(); }
        bool operator()(const String& a, std::u16string_view b) const { return a.view() == b; }
    };
    template<typename Name> const PropertyInfo* lookUpProperty(const Name&) const;

    std::unordered_map<String, const PropertyInfo*, NameHash, NameEqual> m_propertyIndex;
    std::vector<String> m_protocols;
    std::unique_ptr<ClassExtension> m_extension;
    // The categories to run at declaration; touched under the declaration lock only.
    std::vector<Declaration> m_categories;
    std::atomic<int> m_declared { Undeclared };
};

// Protocols known to the runtime by name, with the protocols each one adopts (KPSerializable adopts
// KPCloneable), so that conformance to a protocol includes the protocols it builds on.
namespace Protocols {
void registerProtocol(const String& name, std::initializer_list<const char*> adopts = {});
bool isKnown(const String& name);
bool includes(const String& protocol, const String& wanted);
}

// The classes of the values that are not framework objects.
namespace Classes {
ClassInfo& NSString();
ClassInfo& NSNumber();
ClassInfo& NSDate();
ClassInfo& NSNull();
}

} // namespace Orvex
