/*
 * Sorts reminders into groups by the list they belong to. buildReminderGroups finds or makes the
 * group for each reminder's list identifier, sorts within the groups and then hands them to
 * sortedReminderGroups for their order. The identifier from groupUIDForReminder must stay the same
 * value as the id() of the group, since that comparison decides where a reminder goes.
 */
#include "reminders/KPReminderCalendarGroupBuilder.h"

#include "reminders/KPReminderCalendarGroup.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/ClassBuilder.h"
#include "text/AttributedString.h"
#include "runtime/Format.h"
#include <algorithm>
#include <limits>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCalendarGroupBuilder)

KPReminderCalendarGroupBuilder::KPReminderCalendarGroupBuilder(RefPtr<KPCalendar> calendar)
    : KPReminderGroupBuilder(std::move(calendar))
{
}

Value KPReminderCalendarGroupBuilder::groupUIDForReminder(const KPReminder& reminder) const
{
    RefPtr<KPCalendar> list = reminder.calendar();
    return list ? Value(list->calendarIdentifier()) : Value();
}

String KPReminderCalendarGroupBuilder::groupByProperty() const
{
    return REMINDER_PROPERTY_CALENDAR;
}

// The list may be null, which gives a group with an empty title.
RefPtr<KPReminderGroup> KPReminderCalendarGroupBuilder::makeGroup(RefPtr<KPCalendar> list) const
{
    auto group = make<KPReminderCalendarGroup>(list);
    String title = list ? list->title() : String();
    group->setTitle(title);
    group->setAttributedTitle(KPRemindersViewGroupDataSource::attributedTitle(format("<b>%@</b>", { title })));
    group->setShowCompletedReminders(showCompletedReminders());
    return group;
}

RefPtr<KPReminderGroup> KPReminderCalendarGroupBuilder::createReminderGroupForReminder(const RefPtr<KPReminder>& reminder, const KPReminderGroups&)
{
    RefPtr<KPCalendar> list = reminder ? reminder->calendar() : nullptr;
    // A reminder without a list, or no reminder at all, falls back to the default list.
    if (!list)
        list = calendar() ? calendar()->defaultCalendar() : nullptr;
    return makeGroup(list);
}

KPReminderGroups KPReminderCalendarGroupBuilder::buildReminderGroups(const KPReminders& reminders)
{
    KPReminderGroups groups;
    for (const auto& reminder : reminders) {
        // A reminder without a list has an empty key, as id() gives for a group without a list.
        Value key = groupUIDForReminder(*reminder);
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group->id() == key; });
        RefPtr<KPReminderGroup> group;
        if (found == groups.end()) {
            group = makeGroup(reminder->calendar());
            groups.push_back(group);
        } else {
            group = *found;
        }
        // The reminder goes straight into the group's own collection, without addReminder and its
        // joining step, because the group was chosen by the reminder's list.
        group->mutableReminders().push_back(reminder);
    }
    // With no reminders there is still one group, for the default list, so the result is not
    // empty.
    if (groups.empty())
        groups.push_back(makeGroup(calendar() ? calendar()->defaultCalendar() : nullptr));
    // Sorting waits until the groups are full, so it runs once for each.
    for (auto& group : groups)
        group->sortReminders();
    return sortedReminderGroups(std::move(groups));
}

KPReminderGroups KPReminderCalendarGroupBuilder::sortedReminderGroups(KPReminderGroups groups) const
{
    // Without a data source the order stays empty, every position is equal and the stable sort
    // keeps the groups as they came.
    KPCalendars order;
    if (auto viewModel = remindersViewGroupDataSource())
        order = viewModel->remindersDataSource()->calendars();
    auto position = [&](const RefPtr<KPReminderGroup>& group) {
        String key = group->id().string();
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i]->calendarIdentifier() == key)
                return i;
        }
        // A list missing from the order goes last: with the order A, B, C, the groups C, X, A get
        // 2, the maximum and 0, and come out as A, C, X.
        return std::numeric_limits<size_t>::max();
    };
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) { return position(a) < position(b); });
    return groups;
}

RefPtr<KPReminderGroup> KPReminderCalendarGroupBuilder::defaultReminderGroup(const KPReminderGroups& groups) const
{
    RefPtr<KPCalendar> wanted = calendar() ? calendar()->defaultCalendar() : nullptr;
    for (const auto& group : groups) {
        auto* listGroup = dynamic_cast<KPReminderCalendarGroup*>(group.get());
        RefPtr<KPCalendar> list = listGroup ? listGroup->calendar() : nullptr;
        if (wanted && list && list->isEqual(*wanted))
            return group;
    }
    // Reached when there is no default list or no group shows it.
    return KPReminderGroupBuilder::defaultReminderGroup(groups);
}
