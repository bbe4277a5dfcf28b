#pragma once

#include "runtime/ElementVector.h"
#include "runtime/Value.h"
#include <span>
#include <utility>
#include <vector>

namespace Orvex {

// The platform's dictionary ("NSDictionary" / "NSMutableDictionary"), keeping its keys in insertion
// order: stored records, queries and joins rely on "the dictionary's own key order". Small
// dictionaries are searched in place; larger ones keep a hash index, made by their first search so that
// a dictionary that is only walked, copied or written never pays for it.
class Dictionary final : public Object {
public:
    using Entry = std::pair<Value, Value>;

    static RefPtr<Dictionary> create(bool isMutable = true) { return make<Dictionary>(isMutable); }
    static RefPtr<Dictionary> create(std::initializer_list<Entry> entries, bool isMutable = true);
    // The entries in their order, as if set one by one: a repeated key keeps its first position and
    // its last value; entries with a nil key or value are left out. Readers build records this way.
    static RefPtr<Dictionary> create(std::vector<Entry> entries, bool isMutable = true);
    // The same for entries whose keys the caller has found to be distinct and, like the values, not nil;
    // it skips the search for repeated keys.
    static RefPtr<Dictionary> createWithDistinctKeys(std::vector<Entry> entries, bool isMutable = true);
    // The two above, moving the entries out of the span, in one allocation.
    static RefPtr<Dictionary> createByMoving(std::span<Entry> entries, bool isMutable = true);
    static RefPtr<Dictionary> createWithDistinctKeysByMoving(std::span<Entry> entries, bool isMutable = true);

    static ClassInfo& staticClass();
    static ClassInfo& mutableClass();
    const ClassInfo& classInfo() const override { return m_isMutable ? mutableClass() : staticClass(); }

    bool isMutable() const { return m_isMutable; }
    size_t count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.empty(); }
    // The value for the key, or nil.
    Value get(const Value& key) const;
    bool contains(const Value& key) const { return find(key) >= 0; }
    // Setting nil removes the key; a new key goes last, an existing key keeps its place.
    void set(const Value& key, Value value);
    // The same for a key named in the code (ASCII, as record keys are): it is the table of static
    // texts' one copy, not a text made, hashed and freed for each record written.
    void set(const char* key, Value value);
    void remove(const Value& key);
    void removeAll();
    void addEntries(const Dictionary&);

    const ElementVector<Entry>& entries() const { return m_entries; }
    const Entry* begin() const { return m_entries.begin(); }
    const Entry* end() const { return m_entries.end(); }
    RefPtr<Array> allKeys() const;
    RefPtr<Array> allValues() const;

    RefPtr<Dictionary> copy() const;
    RefPtr<Dictionary> mutableCopy() const;

    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_entries.size(); }
    String description() const override;
    Value valueForUndefinedKey(const String& key) const override;

    explicit Dictionary(bool isMutable)
        : Object(ContainerKind::Dictionary)
        , m_isMutable(isMutable)
    {
    }
    ~Dictionary() override;
    // Pairs with the allocation of the object and its entries' space in one block.
    static void operator delete(void* memory) { ::operator delete(memory); }

private:
    class Index;

    Dictionary(bool isMutable, size_t capacity);
    static RefPtr<Dictionary> createWithCapacity(size_t capacity, bool isMutable);
    RefPtr<Dictionary> copyWithMutability(bool isMutable) const;
    static constexpr size_t indexThreshold = 8;
    int64_t find(const Value& key) const;
    const Index& index() const;
    void dropIndex();
    void mergeRepeatedKeys();

    ElementVector<Entry> m_entries;
    // Null until a dictionary over the threshold is first searched. Searches may run on several threads
    // at once, so the first one publishes it atomically; changes drop or extend it, as only one thread
    // changes a dictionary while nobody reads it.
    mutable std::atomic<Index*> m_index { nullptr };
    bool m_isMutable;
};

} // namespace Orvex
