#include "runtime/ClassInfo.h"

#include "core/NeverDestroyed.h"
#include "runtime/Object.h"
#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace Orvex {

namespace {

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<String, const ClassInfo*> classes;
    std::unordered_map<String, std::vector<String>> protocols;
    // The number of registered classes when every one of them was last declared.
    size_t classesDeclared { 0 };
};

Registry& registry()
{
    static NeverDestroyed<Registry> instance;
    return instance;
}

}

ClassInfo::ClassInfo(const char* name, const ClassInfo* superclass, Factory factory, Declaration declaration)
    : m_name(String::constant(name))
    , m_superclass(superclass)
    , m_factory(factory)
    , m_declaration(declaration)
    , m_declared(declaration ? Undeclared : Declared)
{
}

bool ClassInfo::isSubclassOf(const ClassInfo& other) const
{
    for (const ClassInfo* info = this; info; info = info->m_superclass) {
        if (info == &other)
            return true;
    }
    return false;
}

void ClassInfo::declareOnce()
{
    static NeverDestroyed<std::recursive_mutex> declarationMutex;
    std::lock_guard lock(declarationMutex.get());
    if (m_declared.load(std::memory_order_acquire) != Undeclared)
        return;
    m_declared.store(Declaring, std::memory_order_release);
    m_declaration(*this);
    m_declared.store(Declared, std::memory_order_release);
}

RefPtr<Object> ClassInfo::make() const { return m_factory ? m_factory() : nullptr; }

void ClassInfo::addProperty(PropertyInfo property)
{
    // A category's property, added from outside the declaration, replaces the class's own.
    ensureDeclared();
    auto existing = m_propertyIndex.find(property.name);
    if (existing != m_propertyIndex.end()) {
        // A later registration (a category adding a property again) replaces the earlier one.
        *const_cast<PropertyInfo*>(existing->second) = std::move(property);
        return;
    }
    m_properties.push_back(std::move(property));
    m_propertyIndex.emplace(m_properties.back().name, &m_properties.back());
}

template<typename Name> const PropertyInfo* ClassInfo::lookUpProperty(const Name& name) const
{
    for (const ClassInfo* info = this; info; info = info->m_superclass) {
        info->ensureDeclared();
        if (info->m_propertyIndex.empty())
            continue;
        auto found = info->m_propertyIndex.find(name);
        if (found != info->m_propertyIndex.end())
            return found->second;
    }
    return nullptr;
}

const PropertyInfo* ClassInfo::findProperty(const String& name) const
{
    return lookUpProperty(name);
}

const PropertyInfo* ClassInfo::findProperty(std::u16string_view name) const
{
    return lookUpProperty(name);
}

std::vector<const PropertyInfo*> ClassInfo::allProperties() const
{
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* info = this; info; info = info->m_superclass)
        chain.push_back(info);
    std::vector<const PropertyInfo*> result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& property : (*it)->declaredProperties())
            result.push_back(&property);
    }
    return result;
}

void ClassInfo::addProtocol(const String& protocol)
{
    ensureDeclared();
    Protocols::registerProtocol(protocol);
    m_protocols.push_back(protocol);
}

bool ClassInfo::conformsTo(const String& protocol) const
{
    for (const ClassInfo* info = this; info; info = info->m_superclass) {
        for (const auto& adopted : info->protocols()) {
            if (Protocols::includes(adopted, protocol))
                return true;
        }
    }
    return false;
}

const ClassInfo* ClassInfo::named(const String& name)
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto found = r.classes.find(name);
    return found == r.classes.end() ? nullptr : found->second;
}

void ClassInfo::registerClass(const ClassInfo& info)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.classes[info.name()] = &info;
}

std::vector<const ClassInfo*> ClassInfo::allClasses()
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    std::vector<const ClassInfo*> result;
    for (const auto& [name, info] : r.classes)
        result.push_back(info);
    return result;
}

void ClassInfo::declareAllClasses()
{
    auto& r = registry();
    size_t registered = 0;
    for (const ClassInfo* info : allClasses()) {
        info->ensureDeclared();
        ++registered;
    }
    std::unique_lock lock(r.mutex);
    r.classesDeclared = std::max(r.classesDeclared, registered);
}

namespace Protocols {

void registerProtocol(const String& name, std::initializer_list<const char*> adopts)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    auto& parents = r.protocols[name];
    for (const char* parent : adopts) {
        parents.emplace_back(parent);
        r.protocols.try_emplace(String(parent));
    }
}

bool isKnown(const String& name)
{
    auto& r = registry();
    {
        std::shared_lock lock(r.mutex);
        if (r.protocols.contains(name) || r.classesDeclared == r.classes.size())
            return r.protocols.contains(name);
    }
    // A protocol that only classes adopt becomes known when one of them is declared.
    ClassInfo::declareAllClasses();
    std::shared_lock lock(r.mutex);
    return r.protocols.contains(name);
}

static bool includesLocked(Registry& r, const String& protocol, const String& wanted, int depth)
{
    if (protocol == wanted)
        return true;
    if (depth > 32)
        return false;
    auto found = r.protocols.find(protocol);
    if (found == r.protocols.end())
        return false;
    for (const auto& parent : found->second) {
        if (includesLocked(r, parent, wanted, depth + 1))
            return true;
    }
    return false;
}

bool includes(const String& protocol, const String& wanted)
{
    if (protocol == wanted)
        return true;
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    return includesLocked(r, protocol, wanted, 0);
}

} // namespace Protocols

namespace Classes {

static ClassInfo& registered(ClassInfo& info)
{
    ClassInfo::registerClass(info);
    return info;
}

#define ORVEX_BUILTIN_CLASS(Name)                                 \
    ClassInfo& Name()                                             \
    {                                                             \
        static NeverDestroyed<ClassInfo> info(#Name, &Object::staticClass()); \
        static ClassInfo& once = registered(info);                \
        return once;                                              \
    }

ORVEX_BUILTIN_CLASS(NSString)
ORVEX_BUILTIN_CLASS(NSNumber)
ORVEX_BUILTIN_CLASS(NSDate)
ORVEX_BUILTIN_CLASS(NSNull)

#undef ORVEX_BUILTIN_CLASS

// Registered at load like every other class, so that lookups by name find them before first use.
static const bool s_builtinClassesRegistered
    = (NSString(), NSNumber(), NSDate(), NSNull(), Object::staticClass(), true);

} // namespace Classes

} // namespace Orvex
