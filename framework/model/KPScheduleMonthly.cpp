/*
 * Finds the next run of a schedule with chosen month days and looks after its day list. The search
 * starts in the reference's month, fits the listed days to that month's length, takes the earliest
 * one later than the reference and goes on to the following month when none is left. The list is
 * copied whenever it goes into a record or another schedule.
 */
#include "model/KPScheduleMonthly.h"

#include "model/KPLocalCalendar.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScheduleMonthly, b.property<&KPScheduleMonthly::days, &KPScheduleMonthly::setDays>("days");
                   b.conforms(KPSerializableProtocols::serializable))

namespace {

constexpr auto userCalendar = KPLocalCalendar::Kind::Current;

// The listed days that fall in a month of `length` days, those beyond it moved to its last day, ascending.
std::vector<int32_t> daysOfMonth(const std::vector<int32_t>& listed, int32_t length)
{
    std::vector<int32_t> days;
    bool beyond = false;
    for (int32_t day : listed) {
        if (day <= length)
            days.push_back(day);
        else
            beyond = true;
    }
    // The last day is added once at most: 15, 30 and 31 in a month of 30 days give 15 and 30.
    if (beyond && std::find(days.begin(), days.end(), length) == days.end())
        days.push_back(length);
    // The list is in the order the days were added, and the caller takes the first day that fits,
    // so only ascending order makes that the earliest.
    std::sort(days.begin(), days.end());
    return days;
}

} // namespace

void KPScheduleMonthly::setDays(RefPtr<Array> days)
{
    m_days = days ? validDays(days.get(), 31, "days") : nullptr;
}

std::optional<Date> KPScheduleMonthly::nextDate(std::optional<Date> reference, Object* action) const
{
    auto start = this->start(reference);
    if (!start)
        return std::nullopt;
    auto listed = daysInRange(m_days.get(), 31);
    if (listed.empty())
        return std::nullopt;
    auto month = KPLocalCalendar::fields(start->reference, userCalendar);
    if (!month)
        return std::nullopt;

    int32_t startDay = month->day;
    std::optional<Date> accepted;
    // Every month has a first listed day (or its last day), so the month after the reference's always
    // accepts one; the bound only guards against a calendar that answers nothing.
    for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
        auto length = KPLocalCalendar::daysInMonth(month->year, month->month, userCalendar);
        if (!length)
            return std::nullopt;
        for (int32_t day : daysOfMonth(listed, *length)) {
            auto candidate
                = KPLocalCalendar::date(month->year, month->month, day, start->hour, start->minute, userCalendar);
            // Earlier days of the reference's month are skipped, and its own day counts only if
            // the time is still ahead. With days 5 and 10 at 09:00 and a reference of the 10th at
            // 10:00, neither fits and the 5th of the next month is taken.
            if (candidate && (day > startDay || (day == startDay && start->reference < *candidate))) {
                accepted = candidate;
                break;
            }
        }
        auto firstOfNext = KPLocalCalendar::date(month->year, month->month + 1, 1, 12, 0, userCalendar);
        month = firstOfNext ? KPLocalCalendar::fields(*firstOfNext, userCalendar) : std::nullopt;
        if (!month)
            break;
        // Days start at 1, so from the second month on each listed day lies after the reference.
        startDay = 0;
    }
    if (!accepted || !checkEnd(*accepted, action))
        return std::nullopt;
    return accepted;
}

void KPScheduleMonthly::storeList(Dictionary& record) const
{
    if (m_days)
        record.set("days", m_days->copy());
}

void KPScheduleMonthly::copyListTo(KPSchedule& copy) const
{
    // The copy needs a mutable list of its own, since days can be edited in place.
    if (auto* monthly = dynamic_cast<KPScheduleMonthly*>(&copy))
        monthly->m_days = m_days ? m_days->mutableCopy() : nullptr;
}

bool KPScheduleMonthly::hasEqualList(const KPSchedule& other) const
{
    auto* monthly = dynamic_cast<const KPScheduleMonthly*>(&other);
    return monthly && equalLists(m_days.get(), monthly->m_days.get());
}
