#pragma once

#include "runtime/Value.h"
#include <array>
#include <atomic>
#include <cstring>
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
    [[gnu::always_inline]] const Orvex::Value* find(const Orvex::String& name) const { return find(name, name.hash()); }
    // The same for a name whose hash the caller has.
    [[gnu::always_inline]] const Orvex::Value* find(const Orvex::String& name, size_t hash) const
    {
        int64_t found = findEntry(name, hash);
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
    bool mayHoldHash(size_t hash) const { return summaryWordOf(hash) & summaryBitOf(hash); }
    // The summary's word and bit for a hash, for asking the summaries of several stores together: a
    // store may hold the name when the bit is set in its word.
    uint64_t summaryWordOf(size_t hash) const { return m_names[summaryWord(hash)].load(std::memory_order_relaxed); }
    static uint64_t summaryBitOf(size_t hash) { return summaryBit(hash); }
    static constexpr size_t summaryWords = 4;
    static size_t summaryWordIndexOf(size_t hash) { return summaryWord(hash); }
    uint64_t summaryWordAt(size_t word) const { return m_names[word].load(std::memory_order_relaxed); }
    // Moves on whenever the summary of any store gains a bit, after the bit is set: words of several
    // summaries ORed together stay good while it stays (a bit that a summary drops leaves them a
    // superset, which a lookup may take).
    static uint64_t summaryEpoch() { return s_summaryEpoch.load(std::memory_order_acquire); }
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

    // Whether the name is the other one, given by its buffer (null for a missing name) and its units:
    // one buffer, or the same units. A missing name is the same only as another missing one, never as
    // the empty one.
    static bool sameName(const Orvex::String& name, const Orvex::StringImpl* impl, std::u16string_view units);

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
    // The first slot probed for a hash. Text hashes always have their lowest bit set (zero means "not
    // computed"), so the slot is taken from the bits above it; otherwise only every second slot would
    // start a probe and names would cluster.
    static size_t firstSlot(size_t hash, size_t mask) { return (hash >> 1) & mask; }
    // Inline: every read of a variable finds its entry, most at the first slot probed.
    int64_t findEntry(const Orvex::String&, size_t hash) const;
    void insertIntoIndex(size_t entry);
    void rebuild(bool dropRemoved);
    void compactIfSparse();

    std::vector<Entry> m_entries;
    // Open addressing over entry positions (position + 1; 0 is an empty slot), a power of two at least
    // twice the entry count.
    std::vector<uint32_t> m_slots;
    size_t m_liveCount { 0 };
    std::array<std::atomic<uint64_t>, summaryWords> m_names {};
    static inline std::atomic<uint64_t> s_summaryEpoch { 1 };
    // Entry count at which removed entries are next dropped.
    size_t m_compactAt { 32 };
    bool m_tracksChanges;
};

// Most names are a few units long: they are compared a machine word at a time (the last word
// overlapping the one before it), for less than a call or a loop over units; long ones are compared by
// memcmp.
[[gnu::always_inline]] inline bool KPVariableStore::sameName(const Orvex::String& name, const Orvex::StringImpl* impl, std::u16string_view units)
{
    if (name.impl() == impl)
        return true;
    auto other = name.view();
    if (other.size() != units.size())
        return false;
    size_t size = units.size() * sizeof(char16_t);
    const char* a = reinterpret_cast<const char*>(other.data());
    const char* b = reinterpret_cast<const char*>(units.data());
    auto same = [&]<typename Word>(size_t offset) {
        Word x;
        Word y;
        std::memcpy(&x, a + offset, sizeof(Word));
        std::memcpy(&y, b + offset, sizeof(Word));
        return x == y;
    };
    if (size > 16) [[unlikely]]
        return !std::memcmp(a, b, size);
    if (size >= 8)
        return same.operator()<uint64_t>(0) && same.operator()<uint64_t>(size - 8);
    if (size >= 4)
        return same.operator()<uint32_t>(0) && same.operator()<uint32_t>(size - 4);
    if (!size)
        return impl && name.impl();
    return same.operator()<uint16_t>(0);
}

[[gnu::always_inline]] inline int64_t KPVariableStore::findEntry(const Orvex::String& name, size_t hash) const
{
    size_t slotCount = m_slots.size();
    if (!slotCount)
        return -1;
    size_t mask = slotCount - 1;
    const uint32_t* slots = m_slots.data();
    const Entry* entries = m_entries.data();
    const Orvex::StringImpl* impl = name.impl();
    auto units = name.view();
    for (size_t probe = firstSlot(hash, mask);; probe = (probe + 1) & mask) {
        uint32_t slot = slots[probe];
        if (!slot)
            return -1;
        const Entry& entry = entries[slot - 1];
        if (entry.hash == hash && sameName(entry.name, impl, units))
            return slot - 1;
    }
}
