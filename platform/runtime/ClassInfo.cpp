#include "runtime/ClassInfo.h"

#include "core/NeverDestroyed.h"
#include "runtime/HashBytes.h"
#include "runtime/Object.h"
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <unordered_set>

namespace Orvex {

namespace {

// Hashes and compares class names unit by unit, so that a name kept as the program's constant (ASCII
// bytes) is found by the units of a String without making either from the other. The bytes are hashed
// eight at a time: indexing the framework's classes hashes every name once, at the first lookup.
struct NameUnitsHash {
    using is_transparent = void;
    static size_t bytes(const char* p, size_t length) { return hashBytes(std::string_view(p, length)); }
    size_t operator()(std::string_view name) const { return bytes(name.data(), name.size()); }
    // Units beyond a byte match no name of bytes: any hash serves, as the lookup finds nothing.
    size_t operator()(std::u16string_view name) const
    {
        char buffer[64];
        std::string longer;
        char* narrowed = buffer;
        if (name.size() > sizeof buffer) {
            longer.resize(name.size());
            narrowed = longer.data();
        }
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] > 0xFF)
                return 0;
            narrowed[i] = static_cast<char>(name[i]);
        }
        return bytes(narrowed, name.size());
    }
};

struct NameUnitsEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    bool operator()(std::u16string_view a, std::string_view b) const { return (*this)(b, a); }
    bool operator()(std::string_view a, std::u16string_view b) const
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char byte, char16_t unit) {
            return static_cast<unsigned char>(byte) == unit;
        });
    }
};

using Accessor = ClassInfo& (*)();

// What a lookup by name finds: the accessor that makes the class, or the class itself when it was
// registered made; both null when nothing is registered under the name.
struct RegisteredClass {
    Accessor accessor { nullptr };
    const ClassInfo* info { nullptr };
};

// A registered name: the bytes of a record's, or the units of a class registered made.
struct SlotName {
    const char* bytes { nullptr };
    std::u16string_view units;

    size_t hash() const { return bytes ? NameUnitsHash {}(std::string_view(bytes)) : NameUnitsHash {}(units); }
    // Compared without measuring the record's name first.
    template<typename Unit> bool matches(std::basic_string_view<Unit> name) const
    {
        if (!bytes) {
            if constexpr (std::is_same_v<Unit, char16_t>)
                return name == units;
            else
                return NameUnitsEqual {}(name, units);
        }
        for (size_t i = 0; i < name.size(); ++i) {
            if (!bytes[i] || static_cast<unsigned char>(bytes[i]) != static_cast<std::make_unsigned_t<Unit>>(name[i]))
                return false;
        }
        return !bytes[name.size()];
    }
};

// The registered classes by name: open addressing over one array of four-byte slots, each the number
// of a registered class (its record's place among the records handed in, or its place among the
// classes registered made) plus one, zero for a free slot. Indexing the framework's classes at the first
// lookup allocates nothing per class, and the table spans one page: each page a process writes costs it
// a fault, however little of the page it uses.
class ClassTable {
public:
    static constexpr uint32_t madeClass = uint32_t(1) << 31;

    size_t size() const { return m_count; }

    // Filled to three quarters at most: the framework's seven hundred or so classes then fit 4 KB,
    // a block size that the process allocates anyway (the allocator prepares four blocks of a size
    // it has not served yet, writing into each).
    template<typename NameOf> void reserve(size_t count, const NameOf& nameOf)
    {
        auto fits = [count](size_t slots) { return count * 4 <= slots * 3; };
        if (fits(m_slots.size()))
            return;
        size_t wanted = 16;
        while (!fits(wanted))
            wanted *= 2;
        rehash(wanted, nameOf);
    }

    template<typename Unit, typename NameOf>
    void insertOrAssign(std::basic_string_view<Unit> name, uint32_t number, const NameOf& nameOf)
    {
        reserve(m_count + 1, nameOf);
        uint32_t& slot = slotFor(name, NameUnitsHash {}(name), nameOf);
        if (!slot)
            ++m_count;
        slot = number + 1;
    }

    // The number of the class registered under the name, if any.
    template<typename Unit, typename NameOf> std::optional<uint32_t> find(std::basic_string_view<Unit> name, const NameOf& nameOf) const
    {
        if (m_slots.empty())
            return std::nullopt;
        uint32_t slot = const_cast<ClassTable*>(this)->slotFor(name, NameUnitsHash {}(name), nameOf);
        return slot ? std::optional<uint32_t>(slot - 1) : std::nullopt;
    }

    template<typename Body> void forEach(const Body& body) const
    {
        for (uint32_t slot : m_slots) {
            if (slot)
                body(slot - 1);
        }
    }

private:
    // The name's slot, or the free slot where it would go.
    template<typename Unit, typename NameOf> uint32_t& slotFor(std::basic_string_view<Unit> name, size_t hash, const NameOf& nameOf)
    {
        size_t mask = m_slots.size() - 1;
        for (size_t index = hash & mask;; index = (index + 1) & mask) {
            uint32_t& slot = m_slots[index];
            if (!slot || nameOf(slot - 1).matches(name))
                return slot;
        }
    }

    template<typename NameOf> void rehash(size_t capacity, const NameOf& nameOf)
    {
        std::vector<uint32_t> old = std::exchange(m_slots, std::vector<uint32_t>(capacity));
        size_t mask = capacity - 1;
        for (uint32_t slot : old) {
            if (!slot)
                continue;
            size_t index = nameOf(slot - 1).hash() & mask;
            while (m_slots[index])
                index = (index + 1) & mask;
            m_slots[index] = slot;
        }
    }

    std::vector<uint32_t> m_slots;
    size_t m_count { 0 };
};

struct Registry {
    std::shared_mutex mutex;
    // Every file's records and every class registered one at a time, in order of registration; a
    // record's number is its place in this order. The records from `indexed` on wait for the first
    // lookup, so that loading a library costs nothing per class.
    struct Records {
        const ClassRecord* begin;
        const ClassRecord* end;
        uint32_t first;
    };
    std::vector<Records> records;
    uint32_t recordCount { 0 };
    uint32_t indexed { 0 };
    // The files whose records were handed in, by their first record.
    std::vector<const ClassRecord*> registeredFiles;
    // The records of classes registered one at a time.
    std::deque<ClassRecord> singleRecords;
    // The classes registered made, numbered from `ClassTable::madeClass`.
    std::deque<const ClassInfo*> madeClasses;
    ClassTable classes;
    std::unordered_map<String, std::vector<String>> protocols;
    // The number of registered classes when every one of them was last declared.
    size_t classesDeclared { 0 };

    const ClassRecord& record(uint32_t number) const
    {
        for (const Records& files : records) {
            if (number < files.first + static_cast<uint32_t>(files.end - files.begin))
                return files.begin[number - files.first];
        }
        __builtin_unreachable();
    }
    RegisteredClass entry(uint32_t number) const
    {
        if (number & ClassTable::madeClass)
            return { nullptr, madeClasses[number & ~ClassTable::madeClass] };
        return { record(number).accessor, nullptr };
    }
    SlotName nameOf(uint32_t number) const
    {
        if (number & ClassTable::madeClass)
            return { nullptr, madeClasses[number & ~ClassTable::madeClass]->name().view() };
        return { record(number).name, {} };
    }
    auto names() const
    {
        return [this](uint32_t number) { return nameOf(number); };
    }

    void addLocked(const ClassRecord* begin, const ClassRecord* end)
    {
        records.push_back({ begin, end, recordCount });
        recordCount += static_cast<uint32_t>(end - begin);
    }
    void indexLocked()
    {
        if (indexed == recordCount)
            return;
        classes.reserve(classes.size() + (recordCount - indexed), names());
        for (const Records& files : records) {
            for (const ClassRecord* record = files.begin; record < files.end; ++record) {
                uint32_t number = files.first + static_cast<uint32_t>(record - files.begin);
                if (number >= indexed && record->name)
                    classes.insertOrAssign(std::string_view(record->name), number, names());
            }
        }
        indexed = recordCount;
    }
    size_t countLocked() const { return classes.size() + (recordCount - indexed); }
    // The class registered under the name, made or not; an empty entry where none is.
    RegisteredClass findLocked(std::u16string_view name) const
    {
        std::optional<uint32_t> found = classes.find(name, names());
        return found ? entry(*found) : RegisteredClass {};
    }
    bool isIndexed() const { return indexed == recordCount; }
};

Registry& registry()
{
    static NeverDestroyed<Registry> instance;
    return instance;
}

// Categories added before any class was declared, with their classes' accessors: their classes are
// made only once declarations begin.
struct PendingCategories {
    std::vector<std::pair<Accessor, ClassInfo::Declaration>> categories;
    bool distributed { false };
};

std::recursive_mutex& declarationMutex()
{
    static NeverDestroyed<std::recursive_mutex> mutex;
    return mutex;
}

PendingCategories& pendingCategories()
{
    static NeverDestroyed<PendingCategories> pending;
    return pending;
}

}

ClassInfo::ClassInfo(const char* name, const ClassInfo* superclass, Factory factory, Declaration declaration)
    : m_name(String::constant(name))
    , m_superclass(superclass)
    , m_factory(factory)
    , m_declaration(declaration)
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
    std::lock_guard lock(declarationMutex());
    if (m_declared.load(std::memory_order_acquire) != Undeclared)
        return;
    m_declared.store(Declaring, std::memory_order_release);
    // The first declaration hands the categories added at load to their classes.
    auto& pending = pendingCategories();
    if (!pending.distributed) {
        pending.distributed = true;
        for (const auto& [accessor, category] : std::exchange(pending.categories, {})) {
            ClassInfo& target = accessor();
            if (target.m_declared.load(std::memory_order_acquire) == Declared)
                category(target);
            else
                target.m_categories.push_back(category);
        }
    }
    if (m_declaration)
        m_declaration(*this);
    // By index: a category may add another to this class while it runs.
    for (size_t index = 0; index < m_categories.size(); ++index)
        m_categories[index](*this);
    m_declared.store(Declared, std::memory_order_release);
}

bool ClassInfo::addCategory(ClassInfo& (*accessor)(), Declaration category)
{
    std::lock_guard lock(declarationMutex());
    auto& pending = pendingCategories();
    if (!pending.distributed) {
        pending.categories.emplace_back(accessor, category);
        return true;
    }
    ClassInfo& target = accessor();
    if (target.m_declared.load(std::memory_order_acquire) == Declared)
        category(target);
    else
        target.m_categories.push_back(category);
    return true;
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
    RegisteredClass entry;
    bool indexed = false;
    {
        std::shared_lock lock(r.mutex);
        indexed = r.isIndexed();
        if (indexed)
            entry = r.findLocked(name.view());
    }
    if (!indexed) {
        std::unique_lock lock(r.mutex);
        r.indexLocked();
        entry = r.findLocked(name.view());
    }
    if (entry.info || !entry.accessor)
        return entry.info;
    // Made outside the lock: making a class makes its superclasses, which may register themselves.
    // The accessor answers the same class at every call.
    return &entry.accessor();
}

void ClassInfo::registerClass(const ClassInfo& info)
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.indexLocked();
    uint32_t number = ClassTable::madeClass | static_cast<uint32_t>(r.madeClasses.size());
    r.madeClasses.push_back(&info);
    r.classes.insertOrAssign(info.name().view(), number, r.names());
}

bool ClassInfo::registerClass(const char* name, ClassInfo& (*accessor)())
{
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    const ClassRecord& record = r.singleRecords.emplace_back(ClassRecord { name, accessor });
    r.addLocked(&record, &record + 1);
    return true;
}

bool ClassInfo::registerRecords(const ClassRecord* begin, const ClassRecord* end)
{
    if (begin >= end)
        return true;
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    if (std::find(r.registeredFiles.begin(), r.registeredFiles.end(), begin) != r.registeredFiles.end())
        return true;
    r.registeredFiles.push_back(begin);
    r.addLocked(begin, end);
    return true;
}

std::vector<const ClassInfo*> ClassInfo::allClasses()
{
    auto& r = registry();
    std::vector<Accessor> unmade;
    std::vector<const ClassInfo*> result;
    {
        std::unique_lock lock(r.mutex);
        r.indexLocked();
        r.classes.forEach([&](uint32_t number) {
            RegisteredClass entry = r.entry(number);
            if (entry.info)
                result.push_back(entry.info);
            else
                unmade.push_back(entry.accessor);
        });
    }
    for (Accessor accessor : unmade)
        result.push_back(&accessor());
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
        if (r.protocols.contains(name) || r.classesDeclared == r.countLocked())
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

#define ORVEX_BUILTIN_CLASS(Name)                                                 \
    ClassInfo& Name()                                                             \
    {                                                                             \
        static NeverDestroyed<ClassInfo> info(#Name, &Object::staticClass());     \
        return info;                                                              \
    }                                                                             \
    static const bool s_builtinClassRegistered##Name = ClassInfo::registerClass(#Name, &Name);

ORVEX_BUILTIN_CLASS(NSString)
ORVEX_BUILTIN_CLASS(NSNumber)
ORVEX_BUILTIN_CLASS(NSDate)
ORVEX_BUILTIN_CLASS(NSNull)

#undef ORVEX_BUILTIN_CLASS

} // namespace Classes

} // namespace Orvex
