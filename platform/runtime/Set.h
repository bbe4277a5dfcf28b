/*
 * Declares an insertion-ordered set object whose mutable and immutable forms share one C++ type
 * and differ by a flag that picks the reported class.
 */
#pragma once

#include "runtime/Value.h"
#include <unordered_map>
#include <vector>

namespace Orvex {

// The platform's set ("NSSet" / "NSMutableSet"); it keeps insertion order so that listings are stable.
class Set final : public Object {
public:
    static RefPtr<Set> create(bool isMutable = true) { return make<Set>(isMutable); }
    static RefPtr<Set> create(std::initializer_list<Value> items, bool isMutable = true);

    static ClassInfo& staticClass();
    static ClassInfo& mutableClass();
    const ClassInfo& classInfo() const override { return m_isMutable ? mutableClass() : staticClass(); }

    bool isMutable() const { return m_isMutable; }
    size_t count() const { return m_items.size(); }
    bool contains(const Value&) const;
    void add(Value);
    void remove(const Value&);
    const std::vector<Value>& items() const { return m_items; }
    std::vector<Value>::const_iterator begin() const { return m_items.begin(); }
    std::vector<Value>::const_iterator end() const { return m_items.end(); }
    RefPtr<Array> allObjects() const;

    bool isEqual(const Object&) const override;
    // Equal sets have equal counts, so this agrees with isEqual, though sets of the same size
    // collide. Adding or removing an item changes the hash, so a set serving as a key in a hashed
    // container must stay unchanged there.
    size_t hash() const override { return m_items.size(); }
    String description() const override;

    explicit Set(bool isMutable)
        : Object(ContainerKind::Set)
        , m_isMutable(isMutable)
    {
    }

private:
    std::vector<Value> m_items;
    // Position of each value in m_items; it must be updated with every change to that vector.
    std::unordered_map<Value, size_t> m_index;
    bool m_isMutable;
};

} // namespace Orvex
