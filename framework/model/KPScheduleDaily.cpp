/*
 * Finds the next run of an every-day schedule by trying its time of day on the reference's day and
 * then on the day after; the base class's end check decides whether that run still counts.
 */
#include "model/KPScheduleDaily.h"

#include "model/KPLocalCalendar.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScheduleDaily, b.conforms(KPSerializableProtocols::serializable))

std::optional<Date> KPScheduleDaily::nextDate(std::optional<Date> reference, Object* action) const
{
    auto start = this->start(reference);
    if (!start)
        return std::nullopt;
    auto day = KPLocalCalendar::fields(start->reference);
    if (!day)
        return std::nullopt;
    auto candidate = KPLocalCalendar::date(day->year, day->month, day->day, start->hour, start->minute);
    // The run must be strictly later, so a reference of exactly 09:00 moves a 09:00 schedule to
    // tomorrow.
    if (candidate && !(start->reference < *candidate))
        candidate = KPLocalCalendar::date(day->year, day->month, day->day + 1, start->hour, start->minute);
    if (!candidate || !checkEnd(*candidate, action))
        return std::nullopt;
    return candidate;
}
