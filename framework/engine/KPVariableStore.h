#pragma once

#include "runtime/Value.h"
#include <array>
#include <atomic>
#include <vector>

namespace Orvex {
class Dictionary;
}

// The variables of one context: names to values in the order they were first set, found by hash
// without building any text. Removing a name leaves its entry in place, so that setting it again
// reuses the entry and allocates nothing (the run loop clears and sets the same names at every step).
// Each entry remembers whether it changed since the last `clearChanges`, which the shared scopes use
// to write only their own changes over what another process stored.
//
// It does no locking; its context decides who may touch it. The one exception is `mayHold`, a summary
// of the names that any thread may ask at any time: most reads that reach an outer scope miss, and the
// summary answers those without the scope's lock.
class KPVariableStore {
public:
    // Only a store that tracks changes remembers removed names until `clearChanges`.
    explicit KPVariableStore(bool tracksChanges = false);
    ~KPVariableStore();
    KPVariableStore(const KPVariableStore&) = delete;
    KPVariableStore& operator=(const KPVariableStore&) = delete;

    // The value, or null when the name is not set.
    const Orvex::Value* find(const Orvex::String& name) const
    {
        int64_t found = findEntry(name, name.hash());
        if (found < 0)
            return nullptr;
        const Orvex::Value& value = m_entries[static_cast<size_t>(found)].value;
        return value ? &value : nullptr;
    }
    Orvex::Value get(const Orvex::String& name) const;
    // NO when the name is certainly not set; YES when it may be. Answers from one bit per name's hash,
    // set before the name is stored and kept while it is; safe without the lock its context holds for
    // the rest (a name set by another thread meanwhile may or may not be seen, as with any race).
    bool mayHold(const Orvex::String& name) const { return mayHoldHash(name.hash()); }
    bool mayHoldHash(size_t hash) const
    {
        return m_names[summaryWord(hash)].load(std::memory_order_relaxed) & summaryBit(hash);
    }
    // Setting nil removes the name.
    void set(const Orvex::String& name, Orvex::Value value) { exchange(name, std::move(value)); }
    // Sets the name and answers what it held.
    Orvex::Value exchange(const Orvex::String& name, Orvex::Value);
    // The slot of a set name, for changes made in place; marks it changed.
    Orvex::Value* slotForChange(const Orvex::String& name);
    size_t count() const { return m_liveCount; }

    template<typename Visitor> void forEach(const Visitor& visit) const
    {
        for (const auto& entry : m_entries) {
            if (entry.value)
                visit(entry.name, entry.value);
        }
    }
    // The names set or removed since the last clearChanges, with their current values (nil: removed).
    template<typename Visitor> void forEachChange(const Visitor& visit) const
    {
        for (const auto& entry : m_entries) {
            if (entry.changed)
                visit(entry.name, entry.value);
        }
    }
    void clearChanges();
    void markAllChanged();
    // Counts the name as changed again (a write of the changes that failed), set or removed.
    void markChanged(const Orvex::String& name);

    // A dictionary of the variables, in their order; entries with keys that are not texts are skipped
    // when taking one.
    Orvex::RefPtr<Orvex::Dictionary> dictionary() const;
    // Takes the variables of a stored form; the store then has no changes.
    void replaceAll(const Orvex::Dictionary&);
    // Removes every name (a change of each).
    void removeAll();

private:
    struct Entry {
        Orvex::String name;
        Orvex::Value value;
        size_t hash;
        bool changed;
    };
    // The word and bit of a hash in the summary, from bits the index does not probe by first.
    static size_t summaryWord(size_t hash) { return (hash >> 7) % summaryWords; }
    static uint64_t summaryBit(size_t hash) { return uint64_t(1) << ((hash >> 1) & 63); }
    int64_t findEntry(const Orvex::String&, size_t hash) const;
    void insertIntoIndex(size_t entry);
    void rebuild(bool dropRemoved);
    void compactIfSparse();

    std::vector<Entry> m_entries;
    // Open addressing over entry positions (position + 1; 0 is an empty slot), a power of two at least
    // twice the entry count.
    std::vector<uint32_t> m_slots;
    size_t m_liveCount { 0 };
    static constexpr size_t summaryWords = 4;
    std::array<std::atomic<uint64_t>, summaryWords> m_names {};
    // Entry count at which removed entries are next dropped.
    size_t m_compactAt { 32 };
    bool m_tracksChanges;
};
