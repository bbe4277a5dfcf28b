#pragma once

#include "runtime/ElementVector.h"
#include "runtime/Value.h"
#include <span>
#include <vector>

namespace Orvex {

// An ordered list of values: the platform's array (class "NSArray") or mutable array ("NSMutableArray").
// Holders share it by reference; it does no locking of its own.
class Array final : public Object {
public:
    static RefPtr<Array> create(bool isMutable = true) { return make<Array>(isMutable); }
    static RefPtr<Array> create(std::vector<Value> items, bool isMutable = true);
    static RefPtr<Array> create(std::initializer_list<Value> items, bool isMutable = true);
    // The array of the values, moved out of the span (nil ones are left out), in one allocation.
    static RefPtr<Array> createByMoving(std::span<Value> items, bool isMutable = true);

    static ClassInfo& staticClass();
    static ClassInfo& mutableClass();
    const ClassInfo& classInfo() const override { return m_isMutable ? mutableClass() : staticClass(); }

    bool isMutable() const { return m_isMutable; }
    size_t count() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }
    // The element at the index, or nil when out of range.
    Value at(size_t index) const { return index < m_items.size() ? m_items[index] : Value(); }
    const Value& operator[](size_t index) const { return m_items[index]; }
    Value first() const { return at(0); }
    Value last() const { return m_items.empty() ? Value() : m_items.back(); }
    const ElementVector<Value>& items() const { return m_items; }
    const Value* begin() const { return m_items.begin(); }
    const Value* end() const { return m_items.end(); }
    // Position of the first element equal to the value, or -1.
    int32_t indexOf(const Value&) const;
    bool contains(const Value& value) const { return indexOf(value) >= 0; }

    // Nil cannot be stored in an array; adding it is ignored, as the callers here expect.
    void append(Value);
    void insert(Value, size_t index);
    void replace(size_t index, Value);
    void remove(size_t index);
    void removeAll() { m_items.clear(); }
    void removeValue(const Value&);
    void appendAll(const Array&);
    ElementVector<Value>& mutableItems() { return m_items; }

    RefPtr<Array> copy() const { return copyWithMutability(false); }
    RefPtr<Array> mutableCopy() const { return copyWithMutability(true); }

    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_items.size(); }
    String description() const override;

    explicit Array(bool isMutable)
        : Object(ContainerKind::Array)
        , m_isMutable(isMutable)
    {
    }
    // Pairs with the allocation of the object and its elements' space in one block.
    static void operator delete(void* memory) { ::operator delete(memory); }

private:
    Array(bool isMutable, size_t capacity);
    static RefPtr<Array> createWithCapacity(size_t capacity, bool isMutable);
    RefPtr<Array> copyWithMutability(bool isMutable) const;

    ElementVector<Value> m_items;
    bool m_isMutable;
};

} // namespace Orvex
