/*
 * Answers questions about dates and moves them about in the user's current calendar, and formats
 * them as text. Field readers go through calendarComponents and the inc functions through add, and
 * both fetch the calendar anew. The tests against the present combine these two with Date::now().
 * At the end, templates wrap functions that take a single date as getters and register them on the
 * NSDate class, so their return types decide how the properties are typed.
 */
#include "utilities/NSDateExtended.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "runtime/Value.h"
#include "time/Locale.h"
#include "utilities/KPDate.h"
#include <cmath>

using namespace Orvex;

namespace NSDateExtended {

namespace {

// The user's calendar is read at every call, so a change of the zone is seen at once.
RefPtr<Calendar> calendar()
{
    return Calendar::current();
}

// The shared path of the inc functions, and the one place where a failed calculation falls back to
// the date passed in. A caller cannot tell that case from a count of zero.
Date add(Calendar::Unit unit, Date date, int32_t count)
{
    return calendar()->dateByAdding(unit, count, date).value_or(date);
}

} // namespace

// Expressions may carry a date in either of two forms; dateGetter relies on this to treat both
// alike.
std::optional<Date> dateValue(const Value& value)
{
    if (value.isDate())
        return value.date();
    if (auto* date = value.as<KPDate>())
        return date->toDate();
    return std::nullopt;
}

// The single-field functions below compute all the components and keep one. Code that needs
// several fields should call this once, as timeStampString does, so that they all come from the
// same calendar and zone.
DateComponents calendarComponents(Date date)
{
    return calendar()->components(date);
}

int32_t year(Date date)
{
    return calendarComponents(date).year;
}
int32_t month(Date date)
{
    return calendarComponents(date).month;
}
int32_t day(Date date)
{
    return calendarComponents(date).day;
}
int32_t weekday(Date date)
{
    return calendarComponents(date).weekday;
}
int32_t weekdayOrdinal(Date date)
{
    return calendarComponents(date).weekdayOrdinal;
}
int32_t weekOfMonth(Date date)
{
    return calendarComponents(date).weekOfMonth;
}
int32_t hour(Date date)
{
    return calendarComponents(date).hour;
}
int32_t minute(Date date)
{
    return calendarComponents(date).minute;
}
int32_t second(Date date)
{
    return calendarComponents(date).second;
}

// The date is not used: the zone belongs to the calendar and is the same for every date.
RefPtr<TimeZone> timeZone(Date)
{
    return calendar()->timeZone();
}

Date dateByClearingSecond(Date date)
{
    // Taken off the moment itself rather than rebuilt from the fields, so that a time in the hour that
    // is repeated when clocks go back stays in its own occurrence of that hour.
    return date.addingTimeInterval(-calendar()->secondsIntoMinute(date));
}

DateComponents allDayDateComponents(Date date)
{
    // Held in a variable so that the fields and the calendar attached to them belong together,
    // even if the user's calendar changes meanwhile.
    auto current = calendar();
    DateComponents all = current->components(date);
    DateComponents result;
    result.year = all.year;
    result.month = all.month;
    result.day = all.day;
    result.calendar = current;
    return result;
}

int32_t numberOfDaysInMonth(Date date)
{
    return calendar()->numberOfDaysInMonth(date);
}

bool sameDay(Date date, Date other)
{
    // One calendar serves both dates; fetching it twice could compare days in two different zones.
    auto current = calendar();
    DateComponents a = current->components(date);
    DateComponents b = current->components(other);
    // The era counts because year numbers start again in each one: 1 January of year 1 BC and of
    // year 1 AD agree in year, month and day.
    return a.era == b.era && a.year == b.year && a.month == b.month && a.day == b.day;
}

// Strictly earlier: equal dates answer false.
bool earlierThanDate(Date date, Date other)
{
    return date < other;
}

Date incSecond(Date date, int32_t count)
{
    return add(Calendar::Unit::Second, date, count);
}
Date incMinute(Date date, int32_t count)
{
    return add(Calendar::Unit::Minute, date, count);
}
Date incHour(Date date, int32_t count)
{
    return add(Calendar::Unit::Hour, date, count);
}
Date incDay(Date date, int32_t count)
{
    return add(Calendar::Unit::Day, date, count);
}
Date incMonth(Date date, int32_t count)
{
    return add(Calendar::Unit::Month, date, count);
}
Date incYear(Date date, int32_t count)
{
    return add(Calendar::Unit::Year, date, count);
}
Date incWeekOfMonth(Date date, int32_t count)
{
    return add(Calendar::Unit::WeekOfMonth, date, count);
}
Date incWeekdayOrdinal(Date date, int32_t count)
{
    return add(Calendar::Unit::WeekdayOrdinal, date, count);
}
Date incOneDay(Date date)
{
    return incDay(date, 1);
}
Date incOneMonth(Date date)
{
    return incMonth(date, 1);
}
Date incOneYear(Date date)
{
    return incYear(date, 1);
}

bool isYesterday(Date date)
{
    // The step is a calendar day, not 86400 seconds, so the answer holds on days of 23 or 25 hours
    // as well.
    return sameDay(date, incDay(Date::now(), -1));
}
bool isToday(Date date)
{
    return sameDay(date, Date::now());
}
bool isTomorrow(Date date)
{
    return sameDay(date, incDay(Date::now(), 1));
}
bool isThisDay(Date date)
{
    return day(date) == day(Date::now());
}
bool isNextDay(Date date)
{
    // The date is moved first and its day read afterwards, so month ends work: on 31 January this
    // compares with 1, where adding one to the day number would give 32 and match nothing.
    return day(date) == day(incDay(Date::now(), 1));
}
bool isThisWeek(Date date)
{
    return weekdayOrdinal(date) == weekdayOrdinal(Date::now());
}
bool isNextWeek(Date date)
{
    return weekdayOrdinal(date) == weekdayOrdinal(incWeekdayOrdinal(Date::now(), 1));
}
bool isThisMonth(Date date)
{
    return month(date) == month(Date::now());
}
bool isNextMonth(Date date)
{
    // Moving the date also handles the turn of the year: in December the month compared with is 1,
    // not 13.
    return month(date) == month(incMonth(Date::now(), 1));
}
bool isThisYear(Date date)
{
    return year(date) == year(Date::now());
}
bool isNextYear(Date date)
{
    return year(date) == year(incYear(Date::now(), 1));
}

bool isWeekend(Date date)
{
    // Read once, so that the weekday and the Saturday counted from it belong to the same moment
    // even when midnight passes during the call.
    Date now = Date::now();
    int32_t today = weekday(now);
    // The Saturday of this weekend: today or yesterday at the weekend, else the coming one.
    int32_t toSaturday = today == 7 ? 0 : today == 1 ? -1 : 7 - today;
    // On a Wednesday (4) the step is 7 - 4 = 3 days, on a Saturday 0, and on a Sunday -1, which
    // leads back to the Saturday of the weekend under way.
    Date saturday = incDay(now, toSaturday);
    return sameDay(date, saturday) || sameDay(date, incDay(saturday, 1));
}

// The whole string is compared, so a word such as "short" is none, not short.
DateFormatter::Style formatterStyle(const String& letter)
{
    String lowered = letter.lowercased();
    if (lowered == "n")
        return DateFormatter::Style::None;
    if (lowered == "s")
        return DateFormatter::Style::Short;
    if (lowered == "m")
        return DateFormatter::Style::Medium;
    if (lowered == "l")
        return DateFormatter::Style::Long;
    if (lowered == "f")
        return DateFormatter::Style::Full;
    return DateFormatter::Style::None;
}

String descriptionWithFormat(Date date, const String& format, const RefPtr<TimeZone>& timeZone)
{
    DateFormatter formatter;
    // The list of preferred languages must hold at least one entry, since front() has no meaning
    // on an empty one.
    formatter.setLocaleIdentifier(Orvex::Locale::preferredLanguages().front());
    if (timeZone)
        formatter.setTimeZone(timeZone);
    // Must be tested before the single "%", which would match these formats too and read the
    // pattern as style letters. "%%yyyy-MM-dd" passes on "yyyy-MM-dd".
    if (format.startsWith("%%")) {
        formatter.setDateFormat(format.substring(2));
    } else if (format.startsWith("%")) {
        String styles = format.substring(1);
        // For "%s,s" the styles are "s,s" and the comma is at 1, so the text before it sets a
        // short date and the text after it a short time. Without a comma only the date style is
        // set.
        int32_t comma = styles.find(u',');
        if (comma < 0) {
            formatter.setDateStyle(formatterStyle(styles));
        } else {
            formatter.setDateStyle(formatterStyle(styles.substring(0, comma)));
            String rest = styles.substring(comma + 1);
            // A further comma ends the time letter and what follows is ignored: "%n,s,x" leaves
            // "s,x" here and uses "s".
            int32_t nextComma = rest.find(u',');
            formatter.setTimeStyle(formatterStyle(nextComma < 0 ? rest : rest.substring(0, nextComma)));
        }
    }
    return formatter.string(date);
}

String localizedDescription(Date date)
{
    return descriptionWithFormat(date, "%s,s");
}

// The numbers have no leading zeros and the month comes first, so these strings do not sort in
// time order.
String timeStampString(Date date)
{
    DateComponents c = calendarComponents(date);
    return Orvex::format("%d_%d_%d_%d_%d_%d", { c.month, c.day, c.year, c.hour, c.minute, c.second });
}

Date weekend(Date date)
{
    int32_t today = weekday(date);
    // Sunday (1) gives 6 days and Friday (6) gives 1. Saturday needs its own case because 7 - 7 =
    // 0 would return the same day, not the next Saturday.
    int32_t days = today == 7 ? 7 : 7 - today;
    // Whole calendar days, so the time of day survives a daylight-saving change on the way; the
    // fraction of a second is not part of the result, as for a date rebuilt from its fields.
    Date saturday = incDay(date, days);
    double intoMinute = calendar()->secondsIntoMinute(saturday);
    // Only the fraction goes: at 42.75 seconds into the minute, 42.75 - 42 = 0.75 is taken off and
    // 42 whole seconds remain.
    return saturday.addingTimeInterval(-(intoMinute - std::floor(intoMinute)));
}

} // namespace NSDateExtended

namespace {

// Gives the function the uniform signature of a getter. The conversion of the result is picked
// from the function's return type, so truth values, numbers, dates and strings share this one
// template; a value that holds no date reads as nil.
template<auto Function> Value dateGetter(const Value& self)
{
    auto date = NSDateExtended::dateValue(self);
    if (!date)
        return {};
    using Result = decltype(Function(Date()));
    return ValueTraits<Result>::toValue(Function(*date));
}

template<auto Function> void addDateProperty(const char* name)
{
    PropertyInfo property;
    property.name = name;
    // Taken from the same return type that dateGetter converts, so the declared type and the value
    // delivered cannot drift apart. The call inside decltype is never run.
    property.typeEncoding = ValueTraits<decltype(Function(Date()))>::encoding();
    property.getter = &dateGetter<Function>;
    Classes::NSDate().addProperty(std::move(property));
}

// A free function, because the templates call Function(date) and a member function cannot be
// called in that form.
double timeIntervalSince1970(Date date)
{
    return date.timeIntervalSince1970();
}

// The properties that expressions reach on a date, read-only.
const bool s_registeredNSDateExtended = ClassInfo::addCategory(&Classes::NSDate, [](ClassInfo&) {
    using namespace NSDateExtended;
    // A function registered here must be callable with the date alone; those with a further
    // argument, such as incDay, do not fit the template.
    addDateProperty<&isToday>("isToday");
    addDateProperty<&isTomorrow>("isTomorrow");
    addDateProperty<&isThisDay>("isThisDay");
    addDateProperty<&isNextDay>("isNextDay");
    addDateProperty<&isThisWeek>("isThisWeek");
    addDateProperty<&isNextWeek>("isNextWeek");
    addDateProperty<&isThisMonth>("isThisMonth");
    addDateProperty<&isNextMonth>("isNextMonth");
    addDateProperty<&isThisYear>("isThisYear");
    addDateProperty<&isNextYear>("isNextYear");
    addDateProperty<&year>("year");
    addDateProperty<&month>("month");
    addDateProperty<&day>("day");
    addDateProperty<&weekday>("weekday");
    addDateProperty<&weekdayOrdinal>("weekdayOrdinal");
    addDateProperty<&weekOfMonth>("weekOfMonth");
    addDateProperty<&hour>("hour");
    addDateProperty<&minute>("minute");
    addDateProperty<&second>("second");
    addDateProperty<&incOneDay>("incOneDay");
    addDateProperty<&incOneMonth>("incOneMonth");
    addDateProperty<&incOneYear>("incOneYear");
    addDateProperty<&localizedDescription>("localizedDescription");
    addDateProperty<&timeStampString>("timeStampString");
    addDateProperty<&timeIntervalSince1970>("timeIntervalSince1970");
});

} // namespace
