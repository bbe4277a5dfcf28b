#include "reminders/KPReminderDates.h"

#include "core/NeverDestroyed.h"
#include "runtime/Clock.h"
#include "time/Calendar.h"
#include "utilities/NSDateExtended.h"
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

using namespace Orvex;

namespace KPReminderDates {

namespace {

// Today as the moments from its start to the next day's, in the user's calendar: counting and grouping
// ask about every reminder's day, and working out a day through the calendar costs far more than a
// comparison.
struct Days {
    Date start;
    Date end;
    // Yesterday runs from its start to today's, tomorrow from today's end to its own: the rows of a
    // list name their days by these three.
    Date yesterdayStart;
    Date tomorrowEnd;
};
// Worked out again when the day is over, $TZ changed, or a second went by (the system's zone may change).
struct TodayRange {
    std::optional<std::string> tz;
    std::chrono::steady_clock::time_point checked;
    Days days;
};

std::optional<std::string> tzVariable()
{
    const char* value = std::getenv("TZ");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<Date> midnightOfDayAround(const Calendar& calendar, Date date)
{
    DateComponents day = calendar.components(date);
    DateComponents midnight;
    midnight.era = day.era;
    midnight.year = day.year;
    midnight.month = day.month;
    midnight.day = day.day;
    return calendar.dateFromComponents(midnight);
}

std::optional<TodayRange> todayRange(Date now)
{
    RefPtr<Calendar> calendar = Calendar::current();
    DateComponents day = calendar->components(now);
    DateComponents noon;
    noon.era = day.era;
    noon.year = day.year;
    noon.month = day.month;
    noon.day = day.day;
    noon.hour = 12;
    std::optional<Date> start = midnightOfDayAround(*calendar, now);
    std::optional<Date> todayNoon = calendar->dateFromComponents(noon);
    if (!start || !todayNoon)
        return std::nullopt;
    // Noon of the days around: a day's midnight may not exist, its noon always does.
    std::optional<Date> yesterdayNoon = calendar->dateByAdding(Calendar::Unit::Day, -1, *todayNoon);
    std::optional<Date> tomorrowNoon = calendar->dateByAdding(Calendar::Unit::Day, 1, *todayNoon);
    std::optional<Date> afterTomorrowNoon = calendar->dateByAdding(Calendar::Unit::Day, 2, *todayNoon);
    std::optional<Date> yesterdayStart = yesterdayNoon ? midnightOfDayAround(*calendar, *yesterdayNoon) : std::nullopt;
    std::optional<Date> end = tomorrowNoon ? midnightOfDayAround(*calendar, *tomorrowNoon) : std::nullopt;
    std::optional<Date> tomorrowEnd = afterTomorrowNoon ? midnightOfDayAround(*calendar, *afterTomorrowNoon) : std::nullopt;
    if (!end || !yesterdayStart || !tomorrowEnd || !(*start <= now && now < *end))
        return std::nullopt;
    return TodayRange { tzVariable(), std::chrono::steady_clock::now(), { *start, *end, *yesterdayStart, *tomorrowEnd } };
}

// Today's range as known, worked out again when it is no longer valid; none when the calendar
// cannot tell.
std::optional<Days> currentRange(Date now)
{
    // Never destroyed: threads of the store may still ask while the process exits.
    struct Known {
        std::mutex mutex;
        std::optional<TodayRange> range;
    };
    static NeverDestroyed<Known> state;
    std::mutex& mutex = state->mutex;
    std::optional<TodayRange>& known = state->range;
    const char* tz = std::getenv("TZ");
    std::unique_lock lock(mutex);
    bool valid = known && known->days.start <= now && now < known->days.end
        && (tz ? known->tz && *known->tz == tz : !known->tz)
        && std::chrono::steady_clock::now() - known->checked < std::chrono::seconds(1);
    if (!valid) {
        lock.unlock();
        std::optional<TodayRange> range = todayRange(now);
        if (!range)
            return std::nullopt;
        lock.lock();
        known = std::move(range);
    }
    return known->days;
}

} // namespace

bool isToday(Date date)
{
    Date now = Clock::now();
    std::optional<Days> range = currentRange(now);
    if (!range)
        return NSDateExtended::sameDay(date, now);
    return range->start <= date && date < range->end;
}

bool isTomorrow(Date date)
{
    Date now = Clock::now();
    std::optional<Days> range = currentRange(now);
    if (!range)
        return NSDateExtended::sameDay(date, NSDateExtended::incDay(now, 1));
    return range->end <= date && date < range->tomorrowEnd;
}

bool isYesterday(Date date)
{
    Date now = Clock::now();
    std::optional<Days> range = currentRange(now);
    if (!range)
        return NSDateExtended::sameDay(date, NSDateExtended::incDay(now, -1));
    return range->yesterdayStart <= date && date < range->start;
}

Date weekend()
{
    return NSDateExtended::weekend(Clock::now());
}

bool isWeekend(Date date)
{
    return NSDateExtended::sameDay(date, weekend());
}

ItemDateComponents allDayDateComponents(Date date)
{
    DateComponents components = NSDateExtended::calendarComponents(date);
    return ItemDateComponents::dateOnly(components.year, components.month, components.day);
}

std::optional<ItemDateComponents> dayOfRelativeDueDate(int32_t relative)
{
    Date now = Clock::now();
    if (relative == -3)
        return allDayDateComponents(weekend());
    if (relative == -1 || relative == -2 || relative >= 1)
        return allDayDateComponents(NSDateExtended::incDay(now, relative == -1 ? 0 : relative == -2 ? 1 : relative));
    return std::nullopt;
}

ItemDateComponents normalized(const ItemDateComponents& day)
{
    if (day.hasTime)
        return day;
    DateComponents fields;
    fields.year = day.year;
    fields.month = day.month;
    fields.day = day.day;
    fields.hour = 12;
    auto date = Calendar::current()->dateFromComponents(fields);
    return date ? allDayDateComponents(*date) : day;
}

bool sameDay(const ItemDateComponents& a, const ItemDateComponents& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

} // namespace KPReminderDates
