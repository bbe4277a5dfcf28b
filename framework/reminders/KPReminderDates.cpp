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
// comparison. Worked out again when the day is over, $TZ changed, or a second went by (the system's
// zone may change).
struct TodayRange {
    std::optional<std::string> tz;
    std::chrono::steady_clock::time_point checked;
    Date start;
    Date end;
};

std::optional<std::string> tzVariable()
{
    const char* value = std::getenv("TZ");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<TodayRange> todayRange(Date now)
{
    RefPtr<Calendar> calendar = Calendar::current();
    DateComponents day = calendar->components(now);
    DateComponents midnight;
    midnight.era = day.era;
    midnight.year = day.year;
    midnight.month = day.month;
    midnight.day = day.day;
    DateComponents noon = midnight;
    noon.hour = 12;
    std::optional<Date> start = calendar->dateFromComponents(midnight);
    std::optional<Date> todayNoon = calendar->dateFromComponents(noon);
    std::optional<Date> tomorrowNoon = todayNoon ? calendar->dateByAdding(Calendar::Unit::Day, 1, *todayNoon) : std::nullopt;
    if (!start || !tomorrowNoon)
        return std::nullopt;
    DateComponents next = calendar->components(*tomorrowNoon);
    DateComponents nextMidnight;
    nextMidnight.era = next.era;
    nextMidnight.year = next.year;
    nextMidnight.month = next.month;
    nextMidnight.day = next.day;
    std::optional<Date> end = calendar->dateFromComponents(nextMidnight);
    if (!end || !(*start <= now && now < *end))
        return std::nullopt;
    return TodayRange { tzVariable(), std::chrono::steady_clock::now(), *start, *end };
}

} // namespace

bool isToday(Date date)
{
    // Never destroyed: threads of the store may still ask while the process exits.
    struct Known {
        std::mutex mutex;
        std::optional<TodayRange> range;
    };
    static NeverDestroyed<Known> state;
    std::mutex& mutex = state->mutex;
    std::optional<TodayRange>& known = state->range;
    Date now = Clock::now();
    std::unique_lock lock(mutex);
    bool valid = known && known->start <= now && now < known->end && known->tz == tzVariable()
        && std::chrono::steady_clock::now() - known->checked < std::chrono::seconds(1);
    if (!valid) {
        lock.unlock();
        std::optional<TodayRange> range = todayRange(now);
        if (!range)
            return NSDateExtended::sameDay(date, now);
        lock.lock();
        known = std::move(range);
    }
    return known->start <= date && date < known->end;
}

bool isTomorrow(Date date)
{
    return NSDateExtended::sameDay(date, NSDateExtended::incDay(Clock::now(), 1));
}

bool isYesterday(Date date)
{
    return NSDateExtended::sameDay(date, NSDateExtended::incDay(Clock::now(), -1));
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
