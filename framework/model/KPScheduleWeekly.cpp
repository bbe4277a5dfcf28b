/*
 * Finds the next run of a schedule with chosen week days and looks after its day list. The
 * reference's own day is tried first, then up to seven days after it, and the run found must pass
 * the base class's end check. The list is copied for records and for other schedules.
 */
#include "model/KPScheduleWeekly.h"

#include "model/KPLocalCalendar.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPScheduleWeekly, b.property<&KPScheduleWeekly::weekDays, &KPScheduleWeekly::setWeekDays>("weekDays");
    b.conforms(KPSerializableProtocols::serializable))

void KPScheduleWeekly::setWeekDays(RefPtr<Array> weekDays)
{
    m_weekDays = weekDays ? validDays(weekDays.get(), 7, "week days") : nullptr;
}

std::optional<Date> KPScheduleWeekly::nextDate(std::optional<Date> reference, Object* action) const
{
    auto start = this->start(reference);
    if (!start)
        return std::nullopt;
    auto days = daysInRange(m_weekDays.get(), 7);
    auto isListed = [&](int32_t weekday) { return std::find(days.begin(), days.end(), weekday) != days.end(); };
    auto today = KPLocalCalendar::fields(start->reference);
    if (!today || days.empty())
        return std::nullopt;

    auto candidate = KPLocalCalendar::date(today->year, today->month, today->day, start->hour, start->minute);
    if (!candidate)
        return std::nullopt;
    // Today is used only if its week day is listed and the time is still ahead.
    if (!isListed(today->weekday) || !(start->reference < *candidate)) {
        candidate.reset();
        // Seven steps are needed, not six: with only Monday listed and today's Monday run already
        // passed, step 7 reaches the next Monday.
        for (int32_t step = 1; step <= 7 && !candidate; ++step) {
            auto next = KPLocalCalendar::date(today->year, today->month, today->day + step, start->hour, start->minute);
            auto fields = next ? KPLocalCalendar::fields(*next) : std::nullopt;
            if (fields && isListed(fields->weekday))
                candidate = next;
        }
    }
    if (!candidate || !checkEnd(*candidate, action))
        return std::nullopt;
    return candidate;
}

void KPScheduleWeekly::storeList(Dictionary& record) const
{
    if (m_weekDays)
        record.set("weekDays", m_weekDays->copy());
}

void KPScheduleWeekly::copyListTo(KPSchedule& copy) const
{
    // The copy gets a mutable list of its own, so editing one schedule's days leaves the other's
    // alone.
    if (auto* weekly = dynamic_cast<KPScheduleWeekly*>(&copy))
        weekly->m_weekDays = m_weekDays ? m_weekDays->mutableCopy() : nullptr;
}

bool KPScheduleWeekly::hasEqualList(const KPSchedule& other) const
{
    auto* weekly = dynamic_cast<const KPScheduleWeekly*>(&other);
    return weekly && equalLists(m_weekDays.get(), weekly->m_weekDays.get());
}
