/*
 * Implements a smart list that spans the ordinary lists, with a fixed identifier, icon, title and
 * colour passed to the base class. Counting and membership share includesReminder, while listing
 * is left to the inherited listFiltered.
 */
#include "reminders/KPAllRemindersCalendar.h"

#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAllRemindersCalendar)

KPAllRemindersCalendar::KPAllRemindersCalendar(RefPtr<KPRemindersDataSource> dataSource)
    : KPCustomCalendar("all", KPBundleImage::named("box-selected"), "All",
        // The colour's opacity is given as 1.9 and held at full.
        Color::create(138 / 255.0, 115 / 255.0, 80 / 255.0, 1.0), std::move(dataSource))
{
}

RefPtr<KPAllRemindersCalendar> KPAllRemindersCalendar::calendarWithRemindersDataSource(RefPtr<KPRemindersDataSource> dataSource)
{
    return make<KPAllRemindersCalendar>(std::move(dataSource));
}

bool KPAllRemindersCalendar::includesReminder(const KPReminder& reminder) const
{
    return isInList(reminder);
}

void KPAllRemindersCalendar::listReminders(ListCompletion completion, bool includeCompleted) const
{
    listFiltered(std::move(completion), includeCompleted);
}

RefPtr<KPReminderCounts> KPAllRemindersCalendar::countReminders(const KPReminders& reminders) const
{
    // The overdue reminders are a subset of the count, as both follow the membership test. Given
    // five reminders of which one fails the test and two of the rest are overdue, the result is a
    // count of 4 with 2 overdue.
    auto counts = make<KPReminderCountsImpl>();
    for (const auto& reminder : reminders) {
        if (!includesReminder(*reminder))
            continue;
        counts->incCount();
        if (reminder->overdue())
            counts->incOverdueCount();
    }
    return counts;
}
