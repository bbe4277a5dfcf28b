#include "runtime/Array.h"

#include "runtime/ClassBuilder.h"
#include "runtime/PropertyListDescription.h"

namespace Orvex {

ClassInfo& Array::staticClass()
{
    static ClassInfo info("NSArray", &Object::staticClass(), [] { return RefPtr<Object>(Array::create(false)); });
    static const bool registered = (ClassInfo::registerClass(info), true);
    (void)registered;
    return info;
}

ClassInfo& Array::mutableClass()
{
    static ClassInfo info("NSMutableArray", &staticClass(), [] { return RefPtr<Object>(Array::create(true)); });
    static const bool registered = (ClassInfo::registerClass(info), true);
    (void)registered;
    return info;
}

static const ClassRegistrar s_registerArray(&Array::mutableClass);

RefPtr<Array> Array::create(std::vector<Value> items, bool isMutable)
{
    auto array = make<Array>(isMutable);
    std::erase_if(items, [](const Value& value) { return value.isNil(); });
    array->m_items = std::move(items);
    return array;
}

RefPtr<Array> Array::create(std::initializer_list<Value> items, bool isMutable)
{
    return create(std::vector<Value>(items), isMutable);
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
    if (value)
        m_items.insert(m_items.begin() + std::min(index, m_items.size()), std::move(value));
}

void Array::replace(size_t index, Value value)
{
    if (index >= m_items.size())
        return;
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
    std::erase_if(m_items, [&](const Value& item) { return item.isEqual(value); });
}

void Array::appendAll(const Array& other)
{
    if (&other == this) {
        auto copy = m_items;
        m_items.insert(m_items.end(), copy.begin(), copy.end());
        return;
    }
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
}

bool Array::isEqual(const Object& other) const
{
    if (!other.isKindOf(staticClass()))
        return false;
    return m_items == static_cast<const Array&>(other).m_items;
}

String Array::description() const { return propertyListDescription(Value(const_cast<Array*>(this))); }

} // namespace Orvex
