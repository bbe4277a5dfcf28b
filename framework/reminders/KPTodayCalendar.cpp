/*
 * Decides which reminders belong to Today and counts them. Two tests carry the work: one on the
 * due date and the overdue flag, the other on the distance between the device and the reminder's
 * place. Both includesReminder and countReminders combine them with isInList, and the near
 * distance depends on the locale's units.
 */
#include "reminders/KPTodayCalendar.h"

#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderImpl.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPBundleImage.h"
#include "services/KPLocationManager.h"
#include "time/Locale.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTodayCalendar)

namespace {

bool isDueTodayOrOverdue(const KPReminder& reminder)
{
    auto due = reminder.dueDate();
    // A reminder without a due date can still pass through its overdue flag.
    return (due && KPReminderDates::isToday(*due)) || reminder.overdue();
}

} // namespace

KPTodayCalendar::KPTodayCalendar(RefPtr<KPRemindersDataSource> dataSource)
    : KPCustomCalendar("today", KPBundleImage::named("calendar-selected"), "Today",
        Color::create(10 / 255.0, 96 / 255.0, 254 / 255.0, 1.0), std::move(dataSource))
{
}

RefPtr<KPTodayCalendar> KPTodayCalendar::calendarWithRemindersDataSource(RefPtr<KPRemindersDataSource> dataSource)
{
    return make<KPTodayCalendar>(std::move(dataSource));
}

double KPTodayCalendar::nearbyLocationDistance()
{
    return Locale::usesMetricSystem() ? 1000 : 1609;
}

bool KPTodayCalendar::isNear(const KPReminder& reminder)
{
    // Checked first, so a reminder without location alarms never asks for a location.
    if (!reminder.hasLocationAlarms())
        return false;
    RefPtr<KPLocation> here = KPLocationManager::locationManager()->location();
    RefPtr<KPLocation> place = KPReminderImpl::getLocationForReminder(reminder);
    // An unknown position on either side means not near. A place 1200 metres away is near where
    // the limit is 1609, but not where it is 1000.
    return here && place && place->distanceFrom(*here) <= nearbyLocationDistance();
}

bool KPTodayCalendar::includesReminder(const KPReminder& reminder) const
{
    // The list check binds to the due test only; a near reminder is included whatever its list.
    return (isInList(reminder) && isDueTodayOrOverdue(reminder)) || isNear(reminder);
}

void KPTodayCalendar::listReminders(ListCompletion completion, bool includeCompleted) const
{
    listFiltered(std::move(completion), includeCompleted);
}

// Counts a reminder once even if it is both due and near, as the near test runs only when the due
// test fails. One overdue, one due later today and one merely near, all in the lists, give a count
// of 3 and an overdue count of 1.
RefPtr<KPReminderCounts> KPTodayCalendar::countReminders(const KPReminders& reminders) const
{
    auto counts = make<KPReminderCountsImpl>();
    for (const auto& reminder : reminders) {
        if (!isInList(*reminder))
            continue;
        if (isDueTodayOrOverdue(*reminder)) {
            counts->incCount();
            if (reminder->overdue())
                counts->incOverdueCount();
        } else if (isNear(*reminder)) {
            counts->incCount();
        }
    }
    return counts;
}
