/*
 * Gathers the reminders that KPTodayCalendar counts as near, under a title showing the distance
 * used. Membership is only tested through isNear, while adding or joining may change the reminder
 * by giving it a location alarm at the current place. That alarm is made by KPReminderImpl from
 * the location manager's present location.
 */
#include "reminders/KPReminderNearByLocationsGroup.h"

#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersPalette.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "reminders/KPTodayCalendar.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "services/KPLocationManager.h"
#include "text/AttributedString.h"
#include "time/Locale.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderNearByLocationsGroup)

KPReminderNearByLocationsGroup::KPReminderNearByLocationsGroup()
{
    setTitleColor(KPRemindersPalette::label());
    setTitle("Nearby");
    setAttributedTitle(KPRemindersViewGroupDataSource::attributedTitle(titleMarkup()));
}

String KPReminderNearByLocationsGroup::titleMarkup()
{
    bool metric = Locale::usesMetricSystem();
    // Metres become whole kilometres or miles with the fraction cut off: 2500 would show as 2 km
    // or 1 mi.
    int64_t distance = static_cast<int64_t>(KPTodayCalendar::nearbyLocationDistance() / (metric ? 1000 : 1609));
    return format("<b>Nearby</b> <gray>(~%d %@)</gray>", { distance, String(metric ? "km" : "mi") });
}

bool KPReminderNearByLocationsGroup::isNear(const KPReminder& reminder)
{
    return KPTodayCalendar::isNear(reminder);
}

RefPtr<Image> KPReminderNearByLocationsGroup::icon() const
{
    return KPBundleImage::named("location-pin-selected");
}

void KPReminderNearByLocationsGroup::addReminder(const RefPtr<KPReminder>& reminder)
{
    // Joined first, so the base group receives the reminder with its alarm already set.
    joinReminder(*reminder);
    KPReminderGroup::addReminder(reminder);
}

void KPReminderNearByLocationsGroup::joinReminder(KPReminder& reminder)
{
    KPReminderGroup::joinReminder(reminder);
    // An existing location alarm is kept, whatever its place. With no current location known, the
    // reminder joins without an alarm.
    if (reminder.hasLocationAlarms())
        return;
    if (RefPtr<KPLocation> here = KPLocationManager::locationManager()->location())
        reminder.addAlarm(KPReminderImpl::alarmForLocation(*here));
}
