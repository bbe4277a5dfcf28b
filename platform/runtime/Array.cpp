/*
 * Implements the array over one element vector whose first storage can sit in the same memory
 * block as the object. The factories count the values that are not nil, allocate exactly that many
 * slots and then fill them. The adding methods keep nil out too, so positions always refer to real
 * values. The mutable flag selects the class the array reports.
 */
#include "runtime/Array.h"

#include "core/NeverDestroyed.h"
#include "runtime/ClassBuilder.h"
#include "runtime/PropertyListDescription.h"

namespace Orvex {

ClassInfo& Array::staticClass()
{
    static NeverDestroyed<ClassInfo> info("NSArray", &Object::staticClass(), [] { return RefPtr<Object>(Array::create(false)); });
    return info;
}

ClassInfo& Array::mutableClass()
{
    // Passing staticClass() as the parent makes the immutable class first, and lets a mutable
    // array pass as a kind of it.
    static NeverDestroyed<ClassInfo> info("NSMutableArray", &staticClass(), [] { return RefPtr<Object>(Array::create(true)); });
    return info;
}

ORVEX_REGISTER_CLASS(NSArray, "NSArray", &Array::staticClass)
ORVEX_REGISTER_CLASS(NSMutableArray, "NSMutableArray", &Array::mutableClass)

Array::Array(bool isMutable, size_t capacity)
    : Object(ContainerKind::Array)
    , m_items(reinterpret_cast<Value*>(this + 1), capacity)
    , m_isMutable(isMutable)
{
}

RefPtr<Array> Array::createWithCapacity(size_t capacity, bool isMutable)
{
    // The slots begin at this + 1, so the object's size must be a multiple of Value's alignment
    // for the first slot to be aligned.
    static_assert(sizeof(Array) % alignof(Value) == 0);
    void* memory = ::operator new(sizeof(Array) + capacity * sizeof(Value));
    return adoptRef(new (memory) Array(isMutable, capacity));
}

RefPtr<Array> Array::createByMoving(std::span<Value> items, bool isMutable)
{
    size_t count = 0;
    for (const Value& item : items)
        count += !item.isNil();
    auto array = createWithCapacity(count, isMutable);
    // With no nil among the items the whole span moves in one go. For {a, nil, b} the count is 2
    // against a size of 3, so the loop below picks out a and b.
    if (count == items.size()) {
        array->m_items.appendByMovingBytes(items);
        return array;
    }
    for (Value& item : items) {
        if (!item.isNil())
            array->m_items.emplace_back(std::move(item));
    }
    return array;
}

RefPtr<Array> Array::create(std::vector<Value> items, bool isMutable)
{
    return createByMoving(items, isMutable);
}

RefPtr<Array> Array::create(std::initializer_list<Value> items, bool isMutable)
{
    size_t count = 0;
    for (const Value& item : items)
        count += !item.isNil();
    auto array = createWithCapacity(count, isMutable);
    // Elements of an initializer list are const, so they are copied, not moved.
    for (const Value& item : items) {
        if (!item.isNil())
            array->m_items.emplace_back(item);
    }
    return array;
}

RefPtr<Array> Array::copyWithMutability(bool isMutable) const
{
    auto array = createWithCapacity(m_items.size(), isMutable);
    array->m_items.assign(m_items);
    return array;
}

int32_t Array::indexOf(const Value& value) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].isEqual(value))
            return static_cast<int32_t>(i);
    }
    return -1;
}

void Array::append(Value value)
{
    if (value)
        m_items.push_back(std::move(value));
}

void Array::insert(Value value, size_t index)
{
    // An index past the end is clamped: inserting at 10 into three elements appends.
    if (value)
        m_items.insert(m_items.begin() + (index < m_items.size() ? index : m_items.size()), std::move(value));
}

void Array::replace(size_t index, Value value)
{
    if (index >= m_items.size())
        return;
    // Replacing with nil removes the element, and those after it shift down by one.
    if (value)
        m_items[index] = std::move(value);
    else
        m_items.erase(m_items.begin() + index);
}

void Array::remove(size_t index)
{
    if (index < m_items.size())
        m_items.erase(m_items.begin() + index);
}

void Array::removeValue(const Value& value)
{
    // Compacts in one pass, with kept as the next free slot. Removing x from [a, x, b, x] leaves a
    // in place, moves b from 2 to 1 and cuts the size to 2.
    size_t kept = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].isEqual(value))
            continue;
        if (kept != i)
            m_items[kept] = std::move(m_items[i]);
        ++kept;
    }
    m_items.resize(kept);
}

void Array::appendAll(const Array& other)
{
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
}

bool Array::isEqual(const Object& other) const
{
    // Guards the cast below; mutable and immutable arrays with equal elements compare equal.
    if (!other.isKindOf(staticClass()))
        return false;
    return m_items == static_cast<const Array&>(other).m_items;
}

String Array::description() const { return propertyListDescription(Value(const_cast<Array*>(this))); }

} // namespace Orvex
