/*
 * Sorts reminders into one group per due day and names the days. buildReminderGroups computes a
 * key for each dated reminder, finds the group with that identifier or has groupForDay make one,
 * adds today if it is absent, then sorts inside the groups and finally the groups themselves.
 * groupForDay also serves createReminderGroupForReminder, so groups made later get the same
 * titles, colour and completed setting as those built here.
 */
#include "reminders/KPReminderDueDateGroupBuilder.h"

#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderDueDateGroup.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Color.h"
#include "runtime/Format.h"
#include "text/AttributedString.h"
#include "time/DateFormatter.h"
#include "time/Locale.h"
#include "utilities/NSDateExtended.h"
#include <algorithm>
#include <limits>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderDueDateGroupBuilder)

KPReminderDueDateGroupBuilder::KPReminderDueDateGroupBuilder(RefPtr<KPCalendar> calendar)
    : KPReminderGroupBuilder(std::move(calendar))
{
}

String KPReminderDueDateGroupBuilder::groupByProperty() const
{
    return REMINDER_PROPERTY_DUE_DATE_COMPONENTS;
}

String KPReminderDueDateGroupBuilder::titleMarkupForDay(const ItemDateComponents& day)
{
    auto date = day.date();
    // A day that cannot be turned into a date has an empty title.
    if (!date)
        return {};
    String markup;
    if (KPReminderDates::isYesterday(*date)) {
        markup = "<b>Yesterday</b>";
    } else if (KPReminderDates::isToday(*date)) {
        markup = "<b>Today</b>";
    } else if (KPReminderDates::isTomorrow(*date)) {
        markup = "<b>Tomorrow</b>";
    } else {
        DateFormatter weekday;
        weekday.setLocaleIdentifier(Locale::currentIdentifier());
        weekday.setDateFormat("EEE");
        DateFormatter medium;
        medium.setLocaleIdentifier(Locale::currentIdentifier());
        medium.setDateStyle(DateFormatter::Style::Medium);
        medium.setTimeStyle(DateFormatter::Style::None);
        markup = format("<b>%@</b> %@", { weekday.string(*date), medium.string(*date) });
    }
    // Wraps whatever was chosen above, so yesterday becomes "<red><b>Yesterday</b></red>"; today
    // is exempt even when its date is already before now.
    if (*date < Clock::now() && !KPReminderDates::isToday(*date))
        markup = format("<red>%@</red>", { markup });
    return markup;
}

Value KPReminderDueDateGroupBuilder::groupUIDForReminder(const KPReminder& reminder) const
{
    auto due = reminder.dueDateComponents();
    if (!due)
        return Value("2099-01-01");
    // Leaves out the time: reminders due on 4 May 2026 at 9:00 and at 17:00 both give "2026-5-4".
    // The format must match KPReminderDueDateGroup::id, or buildReminderGroups would start a new
    // group for each reminder.
    return format("%d-%d-%d", { due->year, due->month, due->day });
}

RefPtr<KPReminderGroup> KPReminderDueDateGroupBuilder::groupForDay(std::optional<ItemDateComponents> day)
{
    auto group = make<KPReminderDueDateGroup>();
    if (day) {
        // Dropping the time makes the group the same whichever of the day's reminders created it.
        ItemDateComponents key = ItemDateComponents::dateOnly(day->year, day->month, day->day);
        group->setDueDateComponents(key);
        auto title = KPRemindersViewGroupDataSource::attributedTitle(titleMarkupForDay(key));
        group->setAttributedTitle(title);
        // The plain title is the attributed one without its markup, so the two cannot differ in
        // wording.
        group->setTitle(title ? title->string() : String());
    } else {
        group->setDueDateComponents(std::nullopt);
        group->setTitle("No Due Date");
    }
    group->setShowCompletedReminders(showCompletedReminders());
    group->setColor(defaultCalendarColor());
    return group;
}

RefPtr<KPReminderGroup> KPReminderDueDateGroupBuilder::createReminderGroupForReminder(const RefPtr<KPReminder>& reminder, const KPReminderGroups&)
{
    // No reminder at all means today's group; a reminder without a due date gets the "No Due Date"
    // group.
    return groupForDay(reminder ? reminder->dueDateComponents() : std::optional(KPReminderDates::allDayDateComponents(Clock::now())));
}

KPReminderGroups KPReminderDueDateGroupBuilder::buildReminderGroups(const KPReminders& reminders)
{
    KPReminderGroups groups;
    bool hasToday = false;
    for (const auto& reminder : reminders) {
        if (!reminder->dueDateComponents())
            continue;
        Value key = groupUIDForReminder(*reminder);
        // A linear search, so the work grows with reminders times distinct days.
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group->id() == key; });
        RefPtr<KPReminderGroup> group;
        if (found == groups.end()) {
            group = groupForDay(reminder->dueDateComponents());
            hasToday = hasToday || static_cast<KPReminderDueDateGroup&>(*group).isToday();
            groups.push_back(group);
        } else {
            group = *found;
        }
        // Appended directly and not through addReminder: the reminder already has this day, so
        // there is nothing to join.
        group->mutableReminders().push_back(reminder);
    }
    // Today's group exists even when empty, which lets defaultReminderGroup find it.
    if (!hasToday)
        groups.push_back(groupForDay(KPReminderDates::allDayDateComponents(Clock::now())));
    // Sorting waits until the groups are full, so it runs once per group.
    for (auto& group : groups)
        group->sortReminders();
    return sortedReminderGroups(std::move(groups));
}

KPReminderGroups KPReminderDueDateGroupBuilder::sortedReminderGroups(KPReminderGroups groups) const
{
    auto key = [](const RefPtr<KPReminderGroup>& group) {
        // A group of another class has no day to read here and sorts last as well.
        auto* day = dynamic_cast<KPReminderDueDateGroup*>(group.get());
        auto date = day ? day->date() : std::nullopt;
        // The group without a due date goes last.
        return date ? date->timeIntervalSinceReferenceDate() : std::numeric_limits<double>::infinity();
    };
    // Two infinite keys compare as equal, and the stable sort then keeps such groups in their
    // given order.
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return groups;
}

RefPtr<KPReminderGroup> KPReminderDueDateGroupBuilder::defaultReminderGroup(const KPReminderGroups& groups) const
{
    for (const auto& group : groups) {
        auto* day = dynamic_cast<KPReminderDueDateGroup*>(group.get());
        if (day && day->isToday())
            return group;
    }
    // Reached when the groups passed in hold none for today; the base class then chooses.
    return KPReminderGroupBuilder::defaultReminderGroup(groups);
}
