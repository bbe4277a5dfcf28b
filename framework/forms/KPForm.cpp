/*
 * Builds one form out of many property groups and stores the form's values. The constructor works
 * in two passes: the first indexes descriptors by name and groups by title, the second moves
 * descriptors to the groups they name. The title index must be complete before any move, because a
 * descriptor may name a group that comes later. Values live apart from the descriptors, in a map
 * reached through the undefined-key methods.
 */
#include "forms/KPForm.h"

#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include <unordered_map>

using namespace Orvex;

// No declared properties: every key reaches the value map.
ORVEX_DEFINE_CLASS(KPForm)

KPForm::KPForm()
    : m_propertyDescriptorsMap(Dictionary::create())
    , m_propertyDescriptorValuesMap(Dictionary::create())
    , m_propertyDescriptorGroups(Array::create())
{
}

KPForm::KPForm(const Array& groups)
    : KPForm()
{
    for (const Value& group : groups)
        m_propertyDescriptorGroups->append(group);
    std::unordered_map<String, KPPropertyDescriptorGroup*> groupsByTitle;
    for (const Value& element : *m_propertyDescriptorGroups) {
        auto* group = element.as<KPPropertyDescriptorGroup>();
        if (!group)
            continue;
        for (const Value& descriptor : *group->propertyDescriptors()) {
            if (auto* property = descriptor.as<KPPropertyDescriptor>())
                m_propertyDescriptorsMap->set(property->name(), descriptor);
        }
        // try_emplace keeps the first group of a title, so later groups with the same title never
        // become a target. Untitled groups are not indexed.
        if (!group->displayName().isEmpty())
            groupsByTitle.try_emplace(group->displayName(), group);
    }
    // The loop runs over a copy because emptied groups are removed from the member array on the
    // way. The copy also keeps those groups alive while groupsByTitle holds raw pointers to them.
    RefPtr<Array> snapshot = m_propertyDescriptorGroups->copy();
    for (const Value& element : *snapshot) {
        auto* group = element.as<KPPropertyDescriptorGroup>();
        if (!group)
            continue;
        RefPtr<Array> descriptors = group->propertyDescriptors();
        for (const Value& descriptor : *descriptors) {
            auto* property = descriptor.as<KPPropertyDescriptor>();
            if (!property)
                continue;
            // When two descriptors share a name, the one met last is the one found by name.
            m_propertyDescriptorsMap->set(property->name(), descriptor);
            auto target = property->groupDisplayName().isEmpty() ? groupsByTitle.end() : groupsByTitle.find(property->groupDisplayName());
            // A descriptor stays where it is if it names no group, an unknown one or its own.
            // Example: group A holds x, which names B, and B holds y; x moves to B, A becomes
            // empty and the form keeps only B.
            if (target == groupsByTitle.end() || target->second == group)
                continue;
            target->second->addPropertyDescriptor(RefPtr<KPPropertyDescriptor>(property));
            group->removePropertyDescriptor(*property);
            // Checked only after a move, so a group that was empty from the start stays in the
            // form.
            if (group->propertyDescriptors()->isEmpty())
                m_propertyDescriptorGroups->removeValue(element);
        }
    }
}

KPForm::~KPForm() = default;

RefPtr<KPForm> KPForm::formWithPropertyDescriptors(const Array& groups)
{
    return make<KPForm>(groups);
}

KPPropertyDescriptor* KPForm::propertyDescriptorByName(const String& name) const
{
    return m_propertyDescriptorsMap->get(name).as<KPPropertyDescriptor>();
}

Value KPForm::valueForUndefinedKey(const String& key) const
{
    return m_propertyDescriptorValuesMap->get(key);
}

void KPForm::setValueForUndefinedKey(const Value& value, const String& key)
{
    // Nil erases the entry instead of being stored, so a cleared property reads like one that was
    // never set.
    if (value.isNil())
        m_propertyDescriptorValuesMap->remove(key);
    else
        m_propertyDescriptorValuesMap->set(key, value);
}
