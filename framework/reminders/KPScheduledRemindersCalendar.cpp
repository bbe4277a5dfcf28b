/*
 * Defines the built-in list of reminders that have a due date. One membership test,
 * includesReminder, decides what belongs, and the counting applies it again to whatever reminders
 * it is handed.
 */
#include "reminders/KPScheduledRemindersCalendar.h"

#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScheduledRemindersCalendar)

KPScheduledRemindersCalendar::KPScheduledRemindersCalendar(RefPtr<KPRemindersDataSource> dataSource)
    : KPCustomCalendar("scheduled", KPBundleImage::named("clock-selected"), "Scheduled",
        // The colour's opacity is given as 1.9 and held at full.
        Color::create(253 / 255.0, 129 / 255.0, 8 / 255.0, 1.0), std::move(dataSource))
{
}

RefPtr<KPScheduledRemindersCalendar> KPScheduledRemindersCalendar::calendarWithRemindersDataSource(RefPtr<KPRemindersDataSource> dataSource)
{
    return make<KPScheduledRemindersCalendar>(std::move(dataSource));
}

bool KPScheduledRemindersCalendar::includesReminder(const KPReminder& reminder) const
{
    // Both conditions are needed: a reminder without due date components is left out even if
    // isInList accepts it.
    return isInList(reminder) && reminder.dueDateComponents().has_value();
}

void KPScheduledRemindersCalendar::listReminders(ListCompletion completion, bool includeCompleted) const
{
    listFiltered(std::move(completion), includeCompleted);
}

RefPtr<KPReminderCounts> KPScheduledRemindersCalendar::countReminders(const KPReminders& reminders) const
{
    auto counts = make<KPReminderCountsImpl>();
    for (const auto& reminder : reminders) {
        // Callers may pass an unfiltered list. Overdue is tested only after this check, so the
        // overdue count cannot exceed the total: of 5 reminders, 3 scheduled and 1 of those
        // overdue, the result is 3 and 1.
        if (!includesReminder(*reminder))
            continue;
        counts->incCount();
        if (reminder->overdue())
            counts->incOverdueCount();
    }
    return counts;
}
