/*
 * Keeps named values in a vector of entries and finds them through a hash index with linear
 * probing. Removing a value leaves its entry behind with a null value; a later rebuild drops such
 * entries, except those still marked as changed. A bit summary of the names is kept beside the
 * index in atomic words, with an epoch that rises when the summary gains a bit.
 */
#include "engine/KPVariableStore.h"

#include "runtime/Dictionary.h"
#include <cstring>

using namespace Orvex;

KPVariableStore::KPVariableStore(bool tracksChanges)
    : m_tracksChanges(tracksChanges)
{
}

KPVariableStore::~KPVariableStore() = default;

Value KPVariableStore::get(const String& name) const
{
    const Value* found = find(name);
    return found ? *found : Value();
}

Value* KPVariableStore::slotForChange(const String& name)
{
    int64_t found = findEntry(name, name.hash());
    if (found < 0)
        return nullptr;
    Entry& entry = m_entries[static_cast<size_t>(found)];
    if (!entry.value)
        return nullptr;
    // The caller may write through the pointer, so the change is marked up front. The pointer
    // holds only until entries are added or rebuilt, and writing null through it would leave
    // m_liveCount wrong.
    entry.changed = m_tracksChanges;
    return &entry.value;
}

Value KPVariableStore::exchange(const String& name, Value value)
{
    size_t hash = name.hash();
    int64_t found = findEntry(name, hash);
    if (found >= 0) {
        Entry& entry = m_entries[static_cast<size_t>(found)];
        if (!entry.value && value)
            ++m_liveCount;
        else if (entry.value && !value)
            --m_liveCount;
        // The swap leaves the old value in `value` for the return. compactIfSparse may move the
        // entries, so `entry` must not be used after it.
        std::swap(entry.value, value);
        entry.changed = m_tracksChanges;
        if (!entry.value)
            compactIfSparse();
        return value;
    }
    if (!value)
        return {};
    m_entries.push_back({ name, std::move(value), hash, m_tracksChanges });
    ++m_liveCount;
    // Keeps the index at most half full: the ninth name in 16 slots gives 18 > 16 and rebuilds
    // with 32. In an empty store the first name creates the 16.
    if (m_entries.size() * 2 > m_slots.size())
        rebuild(false);
    else
        insertIntoIndex(m_entries.size() - 1);
    return {};
}

void KPVariableStore::compactIfSparse()
{
    // Once m_compactAt is reached, 100 entries with 50 live ones stay as they are, while 49 start
    // a rebuild.
    if (m_entries.size() < m_compactAt || m_liveCount * 2 >= m_entries.size())
        return;
    rebuild(true);
    // Removals that must be remembered may keep the store sparse; wait until it has grown again.
    m_compactAt = std::max<size_t>(32, m_entries.size() * 2);
}

void KPVariableStore::insertIntoIndex(size_t entry)
{
    size_t hash = m_entries[entry].hash;
    uint64_t bit = summaryBit(hash);
    // The epoch rises after the bit is set, so a reader that acquires the new epoch also sees the
    // bit.
    if (!(m_names[summaryWord(hash)].fetch_or(bit, std::memory_order_relaxed) & bit))
        s_summaryEpoch.fetch_add(1, std::memory_order_release);
    size_t mask = m_slots.size() - 1;
    size_t probe = firstSlot(hash, mask);
    while (m_slots[probe])
        probe = (probe + 1) & mask;
    // Positions are stored plus one, because 0 marks a free slot.
    m_slots[probe] = static_cast<uint32_t>(entry + 1);
}

void KPVariableStore::rebuild(bool dropRemoved)
{
    if (dropRemoved) {
        std::vector<Entry> kept;
        kept.reserve(m_liveCount);
        for (auto& entry : m_entries) {
            // A removal still marked as changed stays, or the record of it would be lost.
            if (entry.value || entry.changed)
                kept.push_back(std::move(entry));
        }
        m_entries = std::move(kept);
    }
    size_t capacity = 16;
    while (capacity < m_entries.size() * 2)
        capacity *= 2;
    m_slots.assign(capacity, 0);
    // The summary forgets dropped names: each word is replaced at once by one that keeps every bit of
    // the names that stay, so a reader never finds a kept name missing.
    std::array<uint64_t, summaryWords> kept {};
    for (const auto& entry : m_entries)
        kept[summaryWord(entry.hash)] |= summaryBit(entry.hash);
    bool gained = false;
    for (size_t word = 0; word < summaryWords; ++word)
        gained |= kept[word] & ~m_names[word].exchange(kept[word], std::memory_order_relaxed);
    if (gained)
        s_summaryEpoch.fetch_add(1, std::memory_order_release);
    for (size_t i = 0; i < m_entries.size(); ++i)
        insertIntoIndex(i);
}

void KPVariableStore::clearChanges()
{
    // The marks go first, which lets the rebuild drop the removals they had kept.
    for (auto& entry : m_entries)
        entry.changed = false;
    if (m_liveCount < m_entries.size())
        rebuild(true);
}

void KPVariableStore::markAllChanged()
{
    if (!m_tracksChanges)
        return;
    for (auto& entry : m_entries)
        entry.changed = true;
}

void KPVariableStore::markChanged(const String& name)
{
    if (!m_tracksChanges)
        return;
    size_t hash = name.hash();
    int64_t found = findEntry(name, hash);
    if (found >= 0) {
        m_entries[static_cast<size_t>(found)].changed = true;
        return;
    }
    // A name not held gets an entry with a null value, which records the change without raising
    // m_liveCount.
    m_entries.push_back({ name, Value(), hash, true });
    if (m_entries.size() * 2 > m_slots.size())
        rebuild(false);
    else
        insertIntoIndex(m_entries.size() - 1);
}

RefPtr<Dictionary> KPVariableStore::dictionary() const
{
    std::vector<Dictionary::Entry> entries;
    entries.reserve(m_liveCount);
    forEach([&entries](const String& name, const Value& value) { entries.emplace_back(Value(name), value); });
    return Dictionary::createWithDistinctKeys(std::move(entries));
}

void KPVariableStore::replaceAll(const Dictionary& variables)
{
    m_entries.clear();
    m_slots.clear();
    m_liveCount = 0;
    for (const auto& [key, value] : variables.entries()) {
        if (key.isString())
            set(key.string(), value);
    }
    // The loaded values count as the unchanged state, so marks left by adding them are taken off.
    for (auto& entry : m_entries)
        entry.changed = false;
}

void KPVariableStore::removeAll()
{
    for (auto& entry : m_entries) {
        entry.value = Value();
        entry.changed = m_tracksChanges;
    }
    m_liveCount = 0;
    // Without tracking no removal needs remembering, so the entries go at once; with the slots
    // emptied too, the next added name rebuilds the index.
    if (!m_tracksChanges) {
        m_entries.clear();
        m_slots.clear();
    }
}
