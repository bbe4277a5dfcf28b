/*
 * Sorts reminders into one group per priority found among them. Each reminder's priority serves as
 * the key that is compared with the ids of the groups made so far, and a new group is made when
 * none matches. The groups are then sorted inside and put in order.
 */
#include "reminders/KPReminderPriorityGroupBuilder.h"

#include "reminders/KPReminderImpl.h"
#include "reminders/KPReminderPriorityGroup.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderPriorityGroupBuilder)

KPReminderPriorityGroupBuilder::KPReminderPriorityGroupBuilder(RefPtr<KPCalendar> calendar)
    : KPReminderGroupBuilder(std::move(calendar))
{
}

// Must give the same value as KPReminderPriorityGroup::id(), or each reminder would end up in a
// group of its own.
Value KPReminderPriorityGroupBuilder::groupUIDForReminder(const KPReminder& reminder) const
{
    return Value(reminder.priority());
}

String KPReminderPriorityGroupBuilder::groupByProperty() const
{
    return REMINDER_PROPERTY_PRIORITY;
}

RefPtr<KPReminderGroup> KPReminderPriorityGroupBuilder::createReminderGroupForReminder(const RefPtr<KPReminder>& reminder, const KPReminderGroups&)
{
    // A null reminder asks for the group of no priority.
    uint64_t priority = reminder ? reminder->priority() : 0;
    auto group = make<KPReminderPriorityGroup>(priority);
    // A priority such as 3 has no name, so its group gets a null title.
    group->setTitle(KPReminderImpl::priorityAsString(priority));
    group->setColor(defaultCalendarColor());
    group->setShowCompletedReminders(showCompletedReminders());
    return group;
}

KPReminderGroups KPReminderPriorityGroupBuilder::buildReminderGroups(const KPReminders& reminders)
{
    KPReminderGroups groups;
    for (const auto& reminder : reminders) {
        Value key = groupUIDForReminder(*reminder);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group->id() == key; });
        RefPtr<KPReminderGroup> group;
        if (found == groups.end()) {
            group = createReminderGroupForReminder(reminder, groups);
            groups.push_back(group);
        } else {
            group = *found;
        }
        // Put straight into the list, not through addReminder, as the reminder already has the
        // group's priority and needs no joining.
        group->mutableReminders().push_back(reminder);
    }
    // Without reminders there is still one group, titled "None".
    if (groups.empty())
        groups.push_back(createReminderGroupForReminder(nullptr, groups));
    for (auto& group : groups)
        group->sortReminders();
    return sortedReminderGroups(std::move(groups));
}

KPReminderGroups KPReminderPriorityGroupBuilder::sortedReminderGroups(KPReminderGroups groups) const
{
    auto priority = [](const RefPtr<KPReminderGroup>& group) {
        auto* byPriority = dynamic_cast<KPReminderPriorityGroup*>(group.get());
        uint64_t value = byPriority ? byPriority->priority() : 0;
        // No priority goes last.
        return value ? value : UINT64_MAX;
    };
    // Lower numbers are the higher priorities: groups 0, 9, 1, 5 come out as 1, 5, 9, 0, with 0
    // compared as UINT64_MAX. A group of another class counts as having no priority, and equal
    // ones keep their order.
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) { return priority(a) < priority(b); });
    return groups;
}
