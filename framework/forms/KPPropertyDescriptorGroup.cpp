/*
 * Keeps the property descriptors of one form section in an array that is replaced rather than
 * edited. Adding, removing and moving each build a new list and hand it to setPropertyDescriptors,
 * the one place that swaps the field. That setter turns null into an empty array, so the other
 * methods use the list without a null check.
 */
#include "forms/KPPropertyDescriptorGroup.h"

#include "forms/KPPropertyDescriptor.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyDescriptorGroup,
    b.property<&KPPropertyDescriptorGroup::displayName>("displayName");
    b.property<&KPPropertyDescriptorGroup::propertyDescriptors>("propertyDescriptors"))

KPPropertyDescriptorGroup::KPPropertyDescriptorGroup()
    : m_propertyDescriptors(Array::create(false))
{
}

KPPropertyDescriptorGroup::KPPropertyDescriptorGroup(
    String displayName, RefPtr<Array> propertyDescriptors, String displayDescription)
    : m_displayName(std::move(displayName))
    , m_displayDescription(std::move(displayDescription))
{
    // Goes through the setter so that a null list becomes an empty one.
    setPropertyDescriptors(std::move(propertyDescriptors));
}

KPPropertyDescriptorGroup::~KPPropertyDescriptorGroup() = default;

RefPtr<KPPropertyDescriptorGroup> KPPropertyDescriptorGroup::groupWithDisplayName(
    String displayName, RefPtr<Array> propertyDescriptors, String displayDescription)
{
    return make<KPPropertyDescriptorGroup>(std::move(displayName), std::move(propertyDescriptors), std::move(displayDescription));
}

RefPtr<KPPropertyDescriptorGroup> KPPropertyDescriptorGroup::groupWithDisplayName(String displayName,
    RefPtr<Array> propertyDescriptors, String displayDescription, bool advanced, bool alwaysShowDisplayName)
{
    auto group = groupWithDisplayName(std::move(displayName), std::move(propertyDescriptors), std::move(displayDescription));
    group->m_advanced = advanced;
    group->m_alwaysShowDisplayName = alwaysShowDisplayName;
    return group;
}

void KPPropertyDescriptorGroup::setPropertyDescriptors(RefPtr<Array> descriptors)
{
    // The array given is kept, not copied.
    m_propertyDescriptors = descriptors ? std::move(descriptors) : Array::create(false);
}

void KPPropertyDescriptorGroup::addPropertyDescriptor(const RefPtr<KPPropertyDescriptor>& descriptor)
{
    auto list = m_propertyDescriptors->mutableCopy();
    list->append(descriptor);
    setPropertyDescriptors(std::move(list));
}

void KPPropertyDescriptorGroup::removePropertyDescriptor(const KPPropertyDescriptor& descriptor)
{
    auto list = Array::create();
    for (const auto& element : *m_propertyDescriptors) {
        // Equality decides here, whereas movePropertyDescriptor looks for the very same object.
        if (!Value(element).isEqual(Value(const_cast<KPPropertyDescriptor*>(&descriptor))))
            list->append(element);
    }
    setPropertyDescriptors(std::move(list));
}

void KPPropertyDescriptorGroup::movePropertyDescriptor(const KPPropertyDescriptor& descriptor, size_t index)
{
    const auto& items = m_propertyDescriptors->items();
    auto found = std::find_if(items.begin(), items.end(), [&](const Value& element) { return element.object() == &descriptor; });
    if (found == items.end())
        return;
    size_t position = static_cast<size_t>(found - items.begin());
    // Already in place, so the present array stays and no new one is made.
    if (position == index)
        return;
    auto list = m_propertyDescriptors->mutableCopy();
    // Taken out first, as the next step drops the element from the list.
    Value moved = list->at(position);
    list->remove(position);
    // The index counts in the shortened list: moving A in A B C to index 1 leaves B C and inserts
    // between them, giving B A C. An index at or past the end, such as 5, appends and gives B C A.
    if (index >= list->count())
        list->append(std::move(moved));
    else
        list->insert(std::move(moved), index);
    setPropertyDescriptors(std::move(list));
}

String KPPropertyDescriptorGroup::description() const
{
    return format("<KPPropertyDescriptorGroup \"%@\" %@>", { m_displayName, int64_t(m_propertyDescriptors->count()) });
}
