/*
 * Gives lists without a schedule or place their defaults: the getters answer null and the setters
 * drop the value, so a class that stores them must override both sides.
 */
#include "reminders/KPCalendar.h"

#include "model/KPSchedule.h"
#include "runtime/ClassBuilder.h"
#include "utilities/KPLocation.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendar, b.conforms(KPScheduleHolder::protocolName))

RefPtr<KPSchedule> KPCalendar::schedule() const
{
    return nullptr;
}

void KPCalendar::setSchedule(RefPtr<KPSchedule>)
{
}

RefPtr<KPLocation> KPCalendar::location() const
{
    return nullptr;
}

void KPCalendar::setLocation(RefPtr<KPLocation>)
{
}
