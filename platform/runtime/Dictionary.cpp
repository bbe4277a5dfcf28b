#include "runtime/Dictionary.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/PropertyListDescription.h"

namespace Orvex {

ClassInfo& Dictionary::staticClass()
{
    static ClassInfo info("NSDictionary", &Object::staticClass(), [] { return RefPtr<Object>(Dictionary::create(false)); });
    static const bool registered = (ClassInfo::registerClass(info), true);
    (void)registered;
    return info;
}

ClassInfo& Dictionary::mutableClass()
{
    static ClassInfo info("NSMutableDictionary", &staticClass(), [] { return RefPtr<Object>(Dictionary::create(true)); });
    static const bool registered = (ClassInfo::registerClass(info), true);
    (void)registered;
    return info;
}

static const ClassRegistrar s_registerDictionary(&Dictionary::mutableClass);

Dictionary::Dictionary(bool isMutable, size_t capacity)
    : Object(ContainerKind::Dictionary)
    , m_entries(reinterpret_cast<Entry*>(this + 1), capacity)
    , m_isMutable(isMutable)
{
}

RefPtr<Dictionary> Dictionary::createWithCapacity(size_t capacity, bool isMutable)
{
    static_assert(sizeof(Dictionary) % alignof(Entry) == 0);
    void* memory = ::operator new(sizeof(Dictionary) + capacity * sizeof(Entry));
    return adoptRef(new (memory) Dictionary(isMutable, capacity));
}

RefPtr<Dictionary> Dictionary::create(std::initializer_list<Entry> entries, bool isMutable)
{
    auto dictionary = createWithCapacity(entries.size(), isMutable);
    for (const auto& [key, value] : entries)
        dictionary->set(key, value);
    return dictionary;
}

RefPtr<Dictionary> Dictionary::create(std::vector<Entry> entries, bool isMutable)
{
    return createByMoving(entries, isMutable);
}

RefPtr<Dictionary> Dictionary::createWithDistinctKeys(std::vector<Entry> entries, bool isMutable)
{
    return createWithDistinctKeysByMoving(entries, isMutable);
}

RefPtr<Dictionary> Dictionary::createByMoving(std::span<Entry> entries, bool isMutable)
{
    size_t count = 0;
    for (const Entry& entry : entries)
        count += entry.first && entry.second;
    auto dictionary = createWithCapacity(count, isMutable);
    for (Entry& entry : entries) {
        if (entry.first && entry.second)
            dictionary->m_entries.emplace_back(std::move(entry));
    }
    dictionary->mergeRepeatedKeys();
    return dictionary;
}

RefPtr<Dictionary> Dictionary::createWithDistinctKeysByMoving(std::span<Entry> entries, bool isMutable)
{
    auto dictionary = createWithCapacity(entries.size(), isMutable);
    for (Entry& entry : entries)
        dictionary->m_entries.emplace_back(std::move(entry));
    dictionary->rebuildIndex();
    return dictionary;
}

static size_t slotCountFor(size_t entries)
{
    size_t slots = 32;
    while (slots < entries * 2)
        slots *= 2;
    return slots;
}

int64_t Dictionary::findIndexed(const Value& key, size_t hash) const
{
    size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint32_t slot = m_slots[i];
        if (!slot)
            return -1;
        if (m_entries[slot - 1].first.isEqual(key))
            return slot - 1;
    }
}

void Dictionary::insertIntoIndex(size_t entry, size_t hash)
{
    size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i])
        i = (i + 1) & mask;
    m_slots[i] = static_cast<uint32_t>(entry + 1);
}

void Dictionary::mergeRepeatedKeys()
{
    size_t kept = 0;
    auto keep = [&](size_t i) {
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    };
    if (m_entries.size() <= indexThreshold) {
        // Hashes first: most records have no repeated key, and comparing hashes is cheap.
        size_t hashes[indexThreshold];
        for (size_t i = 0; i < m_entries.size(); ++i) {
            size_t hash = m_entries[i].first.hash();
            size_t j = 0;
            while (j < kept && (hashes[j] != hash || !m_entries[j].first.isEqual(m_entries[i].first)))
                ++j;
            if (j < kept) {
                m_entries[j].second = std::move(m_entries[i].second);
            } else {
                hashes[kept] = hash;
                keep(i);
            }
        }
        m_entries.resize(kept);
        m_slots.clear();
        return;
    }
    m_slots.assign(slotCountFor(m_entries.size()), 0);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t hash = m_entries[i].first.hash();
        int64_t existing = findIndexed(m_entries[i].first, hash);
        if (existing >= 0) {
            m_entries[existing].second = std::move(m_entries[i].second);
            continue;
        }
        size_t position = kept;
        keep(i);
        insertIntoIndex(position, hash);
    }
    m_entries.resize(kept);
    if (kept <= indexThreshold)
        m_slots.clear();
}

int64_t Dictionary::find(const Value& key) const
{
    if (!m_slots.empty())
        return findIndexed(key, key.hash());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first.isEqual(key))
            return static_cast<int64_t>(i);
    }
    return -1;
}

Value Dictionary::get(const Value& key) const
{
    int64_t position = find(key);
    return position < 0 ? Value() : m_entries[position].second;
}

void Dictionary::set(const Value& key, Value value)
{
    if (!key)
        return;
    if (!value) {
        remove(key);
        return;
    }
    int64_t position = find(key);
    if (position >= 0) {
        m_entries[position].second = std::move(value);
        return;
    }
    m_entries.emplace_back(key, std::move(value));
    if (m_entries.size() <= indexThreshold)
        return;
    if (m_slots.empty() || m_entries.size() * 2 > m_slots.size())
        rebuildIndex();
    else
        insertIntoIndex(m_entries.size() - 1, key.hash());
}

void Dictionary::remove(const Value& key)
{
    int64_t position = find(key);
    if (position < 0)
        return;
    m_entries.erase(m_entries.begin() + position);
    if (!m_slots.empty())
        rebuildIndex();
}

void Dictionary::removeAll()
{
    m_entries.clear();
    m_slots.clear();
}

void Dictionary::addEntries(const Dictionary& other)
{
    if (&other == this)
        return;
    for (const auto& [key, value] : other.m_entries)
        set(key, value);
}

void Dictionary::rebuildIndex()
{
    if (m_entries.size() <= indexThreshold) {
        m_slots.clear();
        return;
    }
    m_slots.assign(slotCountFor(m_entries.size()), 0);
    for (size_t i = 0; i < m_entries.size(); ++i)
        insertIntoIndex(i, m_entries[i].first.hash());
}

RefPtr<Array> Dictionary::allKeys() const
{
    auto keys = Array::create();
    for (const auto& entry : m_entries)
        keys->append(entry.first);
    return keys;
}

RefPtr<Array> Dictionary::allValues() const
{
    auto values = Array::create();
    for (const auto& entry : m_entries)
        values->append(entry.second);
    return values;
}

RefPtr<Dictionary> Dictionary::copy() const { return copyWithMutability(false); }

RefPtr<Dictionary> Dictionary::mutableCopy() const { return copyWithMutability(true); }

RefPtr<Dictionary> Dictionary::copyWithMutability(bool isMutable) const
{
    auto result = createWithCapacity(m_entries.size(), isMutable);
    result->m_entries.assign(m_entries);
    // The index is a copy too: the same entries at the same positions.
    result->m_slots = m_slots;
    return result;
}

bool Dictionary::isEqual(const Object& other) const
{
    if (!other.isKindOf(staticClass()))
        return false;
    const auto& dictionary = static_cast<const Dictionary&>(other);
    if (dictionary.count() != count())
        return false;
    for (const auto& [key, value] : m_entries) {
        if (!dictionary.get(key).isEqual(value))
            return false;
    }
    return true;
}

String Dictionary::description() const { return propertyListDescription(Value(const_cast<Dictionary*>(this))); }

Value Dictionary::valueForUndefinedKey(const String& key) const { return get(key); }

} // namespace Orvex
