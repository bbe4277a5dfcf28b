/*
 * Finds the next yearly run by placing the month, day and time of the schedule's date in the
 * reference's year, or in the next year if that moment is not strictly later.
 */
#include "model/KPScheduleYearly.h"

#include "model/KPLocalCalendar.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScheduleYearly, b.conforms(KPSerializableProtocols::serializable))

std::optional<Date> KPScheduleYearly::nextDate(std::optional<Date> reference, Object* action) const
{
    auto start = this->start(reference);
    if (!start)
        return std::nullopt;
    auto now = KPLocalCalendar::fields(start->reference);
    // The date can be dereferenced here because start() gives nothing for a schedule without one.
    auto first = KPLocalCalendar::fields(*date());
    if (!now || !first)
        return std::nullopt;
    auto candidate = KPLocalCalendar::date(now->year, first->month, first->day, start->hour, start->minute);
    if (candidate && !(start->reference < *candidate))
        candidate = KPLocalCalendar::date(now->year + 1, first->month, first->day, start->hour, start->minute);
    if (!candidate || !checkEnd(*candidate, action))
        return std::nullopt;
    return candidate;
}
