/*
 * Implements both date sections of the Today list in one class, told apart by the key given to the
 * constructor. The key decides the title, which reminders belong, and whether joining changes the
 * reminder. A key other than "today" behaves as overdue.
 */
#include "reminders/KPReminderTodayDueDateGroup.h"

#include "reminders/KPReminderDates.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersPalette.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "services/KPBundleImage.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderTodayDueDateGroup)

KPReminderTodayDueDateGroup::KPReminderTodayDueDateGroup(const String& key)
{
    setGroup(Value(key));
    setTitleColor(KPRemindersPalette::label());
    auto title = KPRemindersViewGroupDataSource::attributedTitle(
        key == REMINDER_GROUP_ID_TODAY ? "<b>Due Today</b>" : "<red><b>Overdue</b></red>");
    setAttributedTitle(title);
    // The plain title is the formatted one without its markup, or empty when no formatted title
    // could be made.
    setTitle(title ? title->string() : String());
}

bool KPReminderTodayDueDateGroup::isTodayGroup() const
{
    return group().string() == REMINDER_GROUP_ID_TODAY;
}

RefPtr<Image> KPReminderTodayDueDateGroup::icon() const
{
    return KPBundleImage::named("clock-selected");
}

void KPReminderTodayDueDateGroup::joinReminder(KPReminder& reminder)
{
    KPReminderGroup::joinReminder(reminder);
    // Only Due Today gives a new date, an all-day one for the current day; joining Overdue leaves
    // the due date alone.
    if (isTodayGroup())
        reminder.setDueDateComponents(KPReminderDates::allDayDateComponents(Clock::now()));
}

bool KPReminderTodayDueDateGroup::isMemberReminder(const KPReminder& reminder) const
{
    if (!isTodayGroup())
        return reminder.overdue();
    auto due = reminder.dueDate();
    return due && KPReminderDates::isToday(*due);
}
