/*
 * Keeps unique values in insertion order by pairing a vector with a map from each value to its
 * position there. Adding and removing update both together, and membership tests ask the map
 * alone. The class records are made on first use, and the mutable one is built on the immutable
 * one.
 */
#include "runtime/Set.h"

#include "core/NeverDestroyed.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/PropertyListDescription.h"

namespace Orvex {

ClassInfo& Set::staticClass()
{
    static NeverDestroyed<ClassInfo> info("NSSet", &Object::staticClass(), [] { return RefPtr<Object>(Set::create(false)); });
    return info;
}

ClassInfo& Set::mutableClass()
{
    static NeverDestroyed<ClassInfo> info("NSMutableSet", &staticClass(), [] { return RefPtr<Object>(Set::create(true)); });
    return info;
}

ORVEX_REGISTER_CLASS(NSSet, "NSSet", &Set::staticClass)
ORVEX_REGISTER_CLASS(NSMutableSet, "NSMutableSet", &Set::mutableClass)

RefPtr<Set> Set::create(std::initializer_list<Value> items, bool isMutable)
{
    auto set = make<Set>(isMutable);
    for (const auto& item : items)
        set->add(item);
    return set;
}

bool Set::contains(const Value& value) const { return m_index.contains(value); }

void Set::add(Value value)
{
    // Null values and duplicates leave the set unchanged, so a repeated value keeps its first
    // position.
    if (!value || m_index.contains(value))
        return;
    // The index entry goes first: the current size is the new item's position, and the value is
    // still intact before the move.
    m_index.emplace(value, m_items.size());
    m_items.push_back(std::move(value));
}

void Set::remove(const Value& value)
{
    auto found = m_index.find(value);
    if (found == m_index.end())
        return;
    m_items.erase(m_items.begin() + found->second);
    // Erasing shifts the later items down, so all positions are rebuilt: removing b from a, b, c
    // moves c from 2 to 1.
    m_index.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_index.emplace(m_items[i], i);
}

RefPtr<Array> Set::allObjects() const { return Array::create(m_items); }

bool Set::isEqual(const Object& other) const
{
    if (!other.isKindOf(staticClass()))
        return false;
    const auto& set = static_cast<const Set&>(other);
    if (set.count() != count())
        return false;
    // Items are unique, so equal counts and containment in one direction are enough, whatever the
    // order.
    for (const auto& item : m_items) {
        if (!set.contains(item))
            return false;
    }
    return true;
}

String Set::description() const { return propertyListDescription(Value(const_cast<Set*>(this))); }

} // namespace Orvex
