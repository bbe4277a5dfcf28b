/*
 * Implements a dictionary as a vector of entries in insertion order, with a hash index beside it
 * once it has more than eight entries. Lookups and single changes go through find, which scans a
 * small dictionary and probes the index of a larger one. The index stores entry positions, not
 * keys, so a change that shifts positions must drop it, and the next search builds it again. Bulk
 * creation fills the entries first and merges repeated keys afterwards, unless the caller vouches
 * that the keys are distinct.
 */
#include "runtime/Dictionary.h"

#include "core/NeverDestroyed.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/PropertyListDescription.h"
#include "runtime/StringTable.h"
#include <algorithm>
#include <memory>

namespace Orvex {

ClassInfo& Dictionary::staticClass()
{
    static NeverDestroyed<ClassInfo> info("NSDictionary", &Object::staticClass(), [] { return RefPtr<Object>(Dictionary::create(false)); });
    return info;
}

ClassInfo& Dictionary::mutableClass()
{
    static NeverDestroyed<ClassInfo> info("NSMutableDictionary", &staticClass(), [] { return RefPtr<Object>(Dictionary::create(true)); });
    return info;
}

ORVEX_REGISTER_CLASS(NSDictionary, "NSDictionary", &Dictionary::staticClass)
ORVEX_REGISTER_CLASS(NSMutableDictionary, "NSMutableDictionary", &Dictionary::mutableClass)

Dictionary::Dictionary(bool isMutable, size_t capacity)
    : Object(ContainerKind::Dictionary)
    , m_entries(reinterpret_cast<Entry*>(this + 1), capacity)
    , m_isMutable(isMutable)
{
}

RefPtr<Dictionary> Dictionary::createWithCapacity(size_t capacity, bool isMutable)
{
    // The entries begin right after the object, so its size must be a multiple of their alignment.
    static_assert(sizeof(Dictionary) % alignof(Entry) == 0);
    // One block holds the object and its entries. It comes from the global operator new, which the
    // class's own operator delete matches.
    void* memory = ::operator new(sizeof(Dictionary) + capacity * sizeof(Entry));
    return adoptRef(new (memory) Dictionary(isMutable, capacity));
}

RefPtr<Dictionary> Dictionary::create(std::initializer_list<Entry> entries, bool isMutable)
{
    // The capacity is an upper bound: repeated keys and nil values leave part of it unused.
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
    // Counts the entries that have both a key and a value, so that the block fits them exactly and
    // appending never needs a second buffer.
    size_t count = 0;
    for (const Entry& entry : entries)
        count += entry.first && entry.second;
    auto dictionary = createWithCapacity(count, isMutable);
    // With nothing to leave out, the whole span can move as bytes; otherwise the entries are moved
    // one by one and the incomplete ones stay in the span.
    if (count == entries.size()) {
        dictionary->m_entries.appendByMovingBytes(entries);
    } else {
        for (Entry& entry : entries) {
            if (entry.first && entry.second)
                dictionary->m_entries.emplace_back(std::move(entry));
        }
    }
    dictionary->mergeRepeatedKeys();
    return dictionary;
}

RefPtr<Dictionary> Dictionary::createWithDistinctKeysByMoving(std::span<Entry> entries, bool isMutable)
{
    auto dictionary = createWithCapacity(entries.size(), isMutable);
    // Nothing is checked here: a repeated key would stay as a second entry that searches from the
    // front do not reach.
    dictionary->m_entries.appendByMovingBytes(entries);
    return dictionary;
}

static size_t slotCountFor(size_t entries)
{
    // At least 32 slots, doubled until half of them can stay empty: 16 entries get 32 slots, 17
    // get 64.
    size_t slots = 32;
    while (slots < entries * 2)
        slots *= 2;
    return slots;
}

// Open addressing over entry positions (position + 1; 0 is an empty slot), a power of two at least twice
// the entry count.
class Dictionary::Index {
public:
    // The slot count is a power of two, so the mask, one less, wraps a hash to a slot with a
    // single AND. make_unique zeroes the slots, which marks them empty.
    explicit Index(size_t entryCount)
        : m_mask(slotCountFor(entryCount) - 1)
        , m_slots(std::make_unique<uint32_t[]>(m_mask + 1))
    {
    }

    static std::unique_ptr<Index> build(const ElementVector<Entry>& entries)
    {
        auto index = std::make_unique<Index>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            index->insert(i, entries[i].first.hash());
        return index;
    }

    bool hasRoomFor(size_t entryCount) const { return entryCount * 2 <= m_mask + 1; }

    int64_t find(const ElementVector<Entry>& entries, const Value& key, size_t hash) const
    {
        // Probes slot after slot from the hash's own place, wrapping at the end. The loop ends
        // because at least half of the slots are empty.
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            uint32_t slot = m_slots[i];
            if (!slot)
                return -1;
            if (entries[slot - 1].first.isEqual(key))
                return slot - 1;
        }
    }

    // Does not look for an equal key, so the caller must already know that the key is absent.
    void insert(size_t entry, size_t hash)
    {
        size_t i = hash & m_mask;
        while (m_slots[i])
            i = (i + 1) & m_mask;
        m_slots[i] = static_cast<uint32_t>(entry + 1);
    }

private:
    size_t m_mask;
    std::unique_ptr<uint32_t[]> m_slots;
};

// The index is held by a raw atomic pointer, so it has to be freed by hand.
Dictionary::~Dictionary() { dropIndex(); }

const Dictionary::Index& Dictionary::index() const
{
    // Acquire pairs with the release that published the index, so its slots are visible before
    // they are read.
    if (const Index* existing = m_index.load(std::memory_order_acquire))
        return *existing;
    auto made = Index::build(m_entries);
    Index* expected = nullptr;
    // If another thread published first, the exchange fails and puts that thread's index in
    // expected; ours is then freed by its unique_ptr. Ownership is released only on success.
    if (m_index.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

void Dictionary::dropIndex()
{
    // Most dictionaries never had one: no locked exchange for them.
    if (m_index.load(std::memory_order_relaxed))
        std::unique_ptr<Index>(m_index.exchange(nullptr, std::memory_order_relaxed));
}

// Compacts the entries in place, keeping each key's first position and last value: a=1, b=2, a=3
// becomes a=3, b=2. Positions below kept are final, and kept never passes i, so no unread entry is
// overwritten.
void Dictionary::mergeRepeatedKeys()
{
    size_t kept = 0;
    auto keep = [&](size_t i) {
        // Skips moving an entry onto itself, which is the case until the first repeat.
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
        return;
    }
    // The index over the entries kept so far finds the repeats, and then serves searches.
    auto index = std::make_unique<Index>(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t hash = m_entries[i].first.hash();
        int64_t existing = index->find(m_entries, m_entries[i].first, hash);
        if (existing >= 0) {
            m_entries[existing].second = std::move(m_entries[i].second);
            continue;
        }
        // Remembers the position before keep advances it, since the index must record where the
        // entry ends up, not where it was read.
        size_t position = kept;
        keep(i);
        index->insert(position, hash);
    }
    m_entries.resize(kept);
    // After merging, eight or fewer entries may remain; find scans those, so the index is thrown
    // away.
    if (kept > indexThreshold)
        m_index.store(index.release(), std::memory_order_release);
}

// Returns the position of the key's entry, or -1.
int64_t Dictionary::find(const Value& key) const
{
    if (m_entries.size() > indexThreshold)
        return index().find(m_entries, key, key.hash());
    if (key.isString()) {
        // Texts, most keys, compare here by Value::isEqual's rule for texts: a text equals only a text,
        // the same buffer first, then the same units.
        auto units = key.stringView();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Value& candidate = m_entries[i].first;
            if (!candidate.isString())
                continue;
            auto other = candidate.stringView();
            if (other.data() == units.data() || other == units)
                return static_cast<int64_t>(i);
        }
        return -1;
    }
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
    // An entry never holds nil through this path, which lets get use nil to mean that the key is
    // absent.
    if (!value) {
        remove(key);
        return;
    }
    int64_t position = find(key);
    if (position >= 0) {
        m_entries[position].second = std::move(value);
        return;
    }
    // Appending leaves earlier positions as they were, so an existing index needs just one more
    // slot.
    m_entries.emplace_back(key, std::move(value));
    // A full index is made again, larger, by the next search.
    if (Index* index = m_index.load(std::memory_order_relaxed)) {
        // The size already includes the new entry: 32 slots take a 16th, but a 17th drops the
        // index.
        if (index->hasRoomFor(m_entries.size()))
            index->insert(m_entries.size() - 1, key.hash());
        else
            dropIndex();
    }
}

void Dictionary::set(const char* key, Value value)
{
    // Must come before the string_view, which cannot be made from a null pointer.
    if (!key)
        return;
    std::string_view bytes(key);
    // Above 0x7F, the bytes would mean other characters when read as Latin-1, so such a key skips
    // the table and gets a text of its own, as does a key for which the table returns null.
    bool isASCII = std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    String shared = isASCII ? StringTable::latin1(bytes, StringTable::Use::Key) : String();
    set(Value(shared.isNull() ? String(bytes) : std::move(shared)), std::move(value));
}

void Dictionary::remove(const Value& key)
{
    int64_t position = find(key);
    if (position < 0)
        return;
    m_entries.erase(m_entries.begin() + position);
    // Erasing moves every later entry down by one, so the positions in the index no longer match.
    dropIndex();
}

void Dictionary::removeAll()
{
    m_entries.clear();
    dropIndex();
}

void Dictionary::addEntries(const Dictionary& other)
{
    // Adding a dictionary to itself would change nothing, and returning here avoids writing to the
    // entries being walked.
    if (&other == this)
        return;
    for (const auto& [key, value] : other.m_entries)
        set(key, value);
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
    // Copies entries in order without the index; a large copy builds its own when first searched.
    result->m_entries.assign(m_entries);
    return result;
}

bool Dictionary::isEqual(const Object& other) const
{
    if (!other.isKindOf(staticClass()))
        return false;
    const auto& dictionary = static_cast<const Dictionary&>(other);
    // With equal counts and distinct keys, looking up this side's keys in the other is enough, and
    // order plays no part.
    if (dictionary.count() != count())
        return false;
    for (const auto& [key, value] : m_entries) {
        if (!dictionary.get(key).isEqual(value))
            return false;
    }
    return true;
}

// The cast is needed because Value takes a non-const object pointer.
String Dictionary::description() const { return propertyListDescription(Value(const_cast<Dictionary*>(this))); }

Value Dictionary::valueForUndefinedKey(const String& key) const { return get(key); }

} // namespace Orvex
