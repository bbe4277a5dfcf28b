/*
 * Splits reminders into near, due today and overdue groups. For each reminder buildReminderGroups
 * picks a key, looks for a group with that key, and has createReminderGroupForReminder make it
 * when there is none. The groups are then sorted inside and put in the fixed order given by
 * todayGroupRank.
 */
#include "reminders/KPReminderTodayGroupBuilder.h"

#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderNearByLocationsGroup.h"
#include "reminders/KPReminderTodayDueDateGroup.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderTodayGroupBuilder)

namespace {

bool isDueToday(const KPReminder& reminder)
{
    auto due = reminder.dueDate();
    return due && KPReminderDates::isToday(*due);
}

// Near is 0, today 1, and whatever remains, which includes overdue, 2.
int todayGroupRank(const KPReminderGroup& group)
{
    String key = group.id().string();
    if (key == REMINDER_GROUP_ID_NEARBY)
        return 0;
    if (key == REMINDER_GROUP_ID_TODAY)
        return 1;
    return 2;
}

RefPtr<KPReminderGroup> findGroup(const KPReminderGroups& groups, const char* key)
{
    for (const auto& group : groups) {
        if (group->id().string() == key)
            return group;
    }
    return nullptr;
}

} // namespace

KPReminderTodayGroupBuilder::KPReminderTodayGroupBuilder(RefPtr<KPCalendar> calendar)
    : KPReminderPlainGroupBuilder(std::move(calendar))
{
}

// A null reminder asks for the Due Today group. A near reminder gets the near group, or null when
// one exists already. Another reminder needs due date components and must be overdue or due today,
// or the result is null.
RefPtr<KPReminderGroup> KPReminderTodayGroupBuilder::createReminderGroupForReminder(
    const RefPtr<KPReminder>& reminder, const KPReminderGroups& existing)
{
    RefPtr<KPReminderGroup> group;
    // A place far from the device makes no reminder near: one due today or overdue goes by its date.
    if (reminder && reminder->hasLocationAlarms() && KPReminderNearByLocationsGroup::isNear(*reminder)) {
        if (findGroup(existing, REMINDER_GROUP_ID_NEARBY))
            return nullptr;
        group = make<KPReminderNearByLocationsGroup>();
    } else {
        if (reminder && (!reminder->dueDateComponents() || !(reminder->overdue() || isDueToday(*reminder))))
            return nullptr;
        // Due today wins over overdue: a reminder due at 9:00 and looked at by 10:00 the same day
        // goes under Due Today.
        bool today = !reminder || isDueToday(*reminder);
        group = make<KPReminderTodayDueDateGroup>(today ? REMINDER_GROUP_ID_TODAY : REMINDER_GROUP_ID_OVERDUE);
    }
    group->setShowCompletedReminders(showCompletedReminders());
    group->setColor(defaultCalendarColor());
    return group;
}

KPReminderGroups KPReminderTodayGroupBuilder::buildReminderGroups(const KPReminders& reminders)
{
    KPReminderGroups groups;
    for (const auto& reminder : reminders) {
        // The place is tested before the date, so a near reminder that is also due today appears
        // only in the near group. One that is not near and has no due date components keeps a null
        // key and is left out.
        const char* key = nullptr;
        if (reminder->hasLocationAlarms() && KPReminderNearByLocationsGroup::isNear(*reminder))
            key = REMINDER_GROUP_ID_NEARBY;
        else if (reminder->dueDateComponents())
            key = reminder->overdue() && !isDueToday(*reminder) ? REMINDER_GROUP_ID_OVERDUE : REMINDER_GROUP_ID_TODAY;
        if (!key)
            continue;
        RefPtr<KPReminderGroup> group = findGroup(groups, key);
        if (!group) {
            group = createReminderGroupForReminder(reminder, groups);
            if (!group)
                continue;
            groups.push_back(group);
        }
        group->addReminder(reminder);
    }
    // With nothing to show, the null reminder yields an empty Due Today group, so the result has
    // at least one group.
    if (groups.empty())
        groups.push_back(createReminderGroupForReminder(nullptr, groups));
    for (auto& group : groups)
        group->sortReminders();
    return sortedReminderGroups(std::move(groups));
}

KPReminderGroups KPReminderTodayGroupBuilder::sortedReminderGroups(KPReminderGroups groups) const
{
    // The stable sort keeps groups of equal rank in the order they came.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return todayGroupRank(*a) < todayGroupRank(*b); });
    return groups;
}
