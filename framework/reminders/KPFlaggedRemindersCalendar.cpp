/*
 * Builds the Flagged smart list on the base's filter. One test, includesReminder, decides both
 * what listReminders passes on and what countReminders counts, so a change to it alters the rows
 * and the numbers together.
 */
#include "reminders/KPFlaggedRemindersCalendar.h"

#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFlaggedRemindersCalendar)

KPFlaggedRemindersCalendar::KPFlaggedRemindersCalendar(RefPtr<KPRemindersDataSource> dataSource)
    : KPCustomCalendar("flagged", KPBundleImage::named("flag-selected"), "Flagged",
        // The colour's opacity is given as 1.9 and held at full.
        Color::create(251 / 255.0, 32 / 255.0, 37 / 255.0, 1.0), std::move(dataSource))
{
}

RefPtr<KPFlaggedRemindersCalendar> KPFlaggedRemindersCalendar::calendarWithRemindersDataSource(RefPtr<KPRemindersDataSource> dataSource)
{
    return make<KPFlaggedRemindersCalendar>(std::move(dataSource));
}

bool KPFlaggedRemindersCalendar::includesReminder(const KPReminder& reminder) const
{
    // The list check keeps out flagged reminders that belong to templates.
    return isInList(reminder) && reminder.flagged();
}

void KPFlaggedRemindersCalendar::listReminders(ListCompletion completion, bool includeCompleted) const
{
    listFiltered(std::move(completion), includeCompleted);
}

RefPtr<KPReminderCounts> KPFlaggedRemindersCalendar::countReminders(const KPReminders& reminders) const
{
    auto counts = make<KPReminderCountsImpl>();
    // Completion isn't checked here, so the caller's choice of reminders decides whether completed
    // ones count. Given two flagged list reminders, one overdue, and a flagged template reminder,
    // the count is 2 and the overdue count 1.
    for (const auto& reminder : reminders) {
        if (!includesReminder(*reminder))
            continue;
        counts->incCount();
        if (reminder->overdue())
            counts->incOverdueCount();
    }
    return counts;
}
