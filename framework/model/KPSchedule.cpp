/*
 * Describes when something is due, by a date, an enabled flag, an end date and a limit on the
 * number of runs. newSchedule picks the class for a frequency number, while the base class itself
 * handles a single date. The texts shown to the user take a date from nextDate or the end date and
 * pass it through formatNextDate. Cloning, comparing, hashing and storing treat the common fields
 * here and leave the day list to hooks such as copyListTo and storeList. The static helpers at the
 * end filter, edit and compare such lists.
 */
#include "model/KPSchedule.h"

#include "model/KPLocalCalendar.h"
#include "model/KPScheduleDaily.h"
#include "model/KPScheduleMonthly.h"
#include "model/KPScheduleWeekly.h"
#include "model/KPScheduleYearly.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPSchedule, b.property<&KPSchedule::dateValue, &KPSchedule::setDateValue>("date", "@\"NSDate\"");
    b.property<&KPSchedule::enabled, &KPSchedule::setEnabled>("enabled");
    b.property<&KPSchedule::endAfterDateValue, &KPSchedule::setEndAfterDateValue>("endAfterDate", "@\"NSDate\"");
    b.property<&KPSchedule::endAfterNTimes, &KPSchedule::setEndAfterNTimes>("endAfterNTimes");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

// Indexed directly by the frequency number, so the order must match that numbering.
constexpr const char* frequencyNames[] = { "Once", "Daily", "Weekly", "Monthly", "Yearly" };

int64_t scheduledTimesCount(Object* action)
{
    if (!action)
        return 0;
    try {
        // Read by key, so the action's class need not be known here. A missing action or a failed
        // read counts as zero runs, which leaves a limit of one or more unreached.
        return Value(action).valueForKey("scheduledTimesCount").longLongValue();
    } catch (const Exception&) {
        return 0;
    }
}

std::optional<Date> optionalDate(const Value& value, const char* key)
{
    // Nil and null both mean that no date is set; any other value that is not a date throws.
    if (value.isNil() || value.isNull())
        return std::nullopt;
    if (!value.isDate())
        throw Exception(
            Exception::invalidArgument, format("Expected a date for %s, got %@", { key, value.className() }));
    return value.date();
}

size_t hashOf(const std::optional<Date>& date)
{
    return date ? Value(*date).hash() : 0;
}

} // namespace

String KPSchedule::frequencyName(int32_t frequency)
{
    if (frequency < 0 || frequency >= frequencyCount())
        return {};
    return frequencyNames[frequency];
}

RefPtr<KPSchedule> KPSchedule::newSchedule(int32_t frequency)
{
    switch (frequency) {
    case Once:
        return make<KPSchedule>();
    case Daily:
        return make<KPScheduleDaily>();
    case Weekly:
        return make<KPScheduleWeekly>();
    case Monthly:
        return make<KPScheduleMonthly>();
    case Yearly:
        return make<KPScheduleYearly>();
    default:
        // An unknown number gives null, so callers must test the result.
        return nullptr;
    }
}

void KPSchedule::setDate(std::optional<Date> date)
{
    // Seconds are dropped on the way in, so dates that differ only in their seconds compare equal.
    m_date = date ? std::optional<Date>(KPLocalCalendar::clearingSeconds(*date)) : std::nullopt;
}

Value KPSchedule::dateValue() const
{
    return m_date ? Value(*m_date) : Value();
}

void KPSchedule::setDateValue(Value value)
{
    setDate(optionalDate(value, "date"));
}

Value KPSchedule::endAfterDateValue() const
{
    return m_endAfterDate ? Value(*m_endAfterDate) : Value();
}

void KPSchedule::setEndAfterDateValue(Value value)
{
    setEndAfterDate(optionalDate(value, "endAfterDate"));
}

std::optional<KPSchedule::Start> KPSchedule::start(std::optional<Date> reference) const
{
    if (!m_enabled || !m_date)
        return std::nullopt;
    auto time = KPLocalCalendar::fields(*m_date);
    if (!time)
        return std::nullopt;
    // Takes the hour and minute from the schedule's date but the starting moment from the
    // reference, or from the clock when there is none.
    return Start { reference.value_or(Clock::now()), time->hour, time->minute };
}

std::optional<Date> KPSchedule::nextDate(std::optional<Date> reference, Object*) const
{
    if (!m_enabled || !m_date)
        return std::nullopt;
    // The comparison is strict: for a date of 10:00, a reference of 09:59 gives 10:00, and a
    // reference of 10:00 gives nothing.
    if (reference.value_or(Clock::now()) < *m_date)
        return m_date;
    return std::nullopt;
}

bool KPSchedule::checkEnd(Date candidate, Object* action) const
{
    // The end date itself is excluded: a candidate falling exactly on it is refused.
    if (m_endAfterDate && !(candidate < *m_endAfterDate))
        return false;
    // With a limit of 3, counts of 0, 1 and 2 pass and 3 does not. A limit below 1 means no limit.
    if (m_endAfterNTimes >= 1)
        return scheduledTimesCount(action) < m_endAfterNTimes;
    return true;
}

String KPSchedule::nextDateAsString(std::optional<Date> reference, Object* action) const
{
    return formatNextDate(nextDate(reference, action));
}

String KPSchedule::endAsString(std::optional<Date> reference, Object* action) const
{
    // For a single date, the next date stands in for the end.
    if (frequency() == Once)
        return nextDateAsString(reference, action);
    if (m_endAfterNTimes >= 1 && m_endAfterDate)
        return format("%@ | after %d times", { formatNextDate(m_endAfterDate), m_endAfterNTimes });
    // Both limits together were handled above, so this leaves the end date alone or no limit at
    // all, and the last line the count alone.
    if (m_endAfterNTimes < 1)
        return m_endAfterDate ? formatNextDate(m_endAfterDate) : String("Never");
    return format("after %d times", { m_endAfterNTimes });
}

String KPSchedule::formatNextDate(std::optional<Date> date)
{
    if (!date)
        return "Finished";
    Date now = Clock::now();
    if (KPLocalCalendar::isSameDay(*date, now))
        return format("Today, %@", { KPLocalCalendar::shortText(*date, false) });
    // Goes by calendar day, not by 24 hours: at 23:55, a date ten minutes ahead already reads as
    // tomorrow.
    if (KPLocalCalendar::isSameDay(*date, KPLocalCalendar::addingDays(now, 1)))
        return format("Tomorrow, %@", { KPLocalCalendar::shortText(*date, false) });
    return KPLocalCalendar::shortText(*date, true);
}

std::optional<KPSchedule::Components> KPSchedule::getComponents(Date date)
{
    auto fields = KPLocalCalendar::fields(date);
    if (!fields)
        return std::nullopt;
    return Components { fields->year, fields->month, fields->day, fields->hour, fields->minute, fields->weekday,
        KPLocalCalendar::timeZoneName() };
}

void KPSchedule::printPropagation(std::optional<Date> date, int32_t steps, Object*) const
{
    std::optional<Date> current = date;
    for (int32_t step = 0; step < steps; ++step) {
        // Each date found becomes the reference for the next search. With this class's own
        // nextDate the second search finds nothing, so at most one line is logged.
        current = nextDate(current, nullptr);
        if (!current)
            return;
        Log::write("Schedule propagation %d: %@", { step + 1, Value(*current) });
    }
}

RefPtr<Object> KPSchedule::clone() const
{
    // Made through the class info, so a subclass is copied into its own class; copyListTo then
    // lets it add its day list.
    RefPtr<Object> made = classInfo().make();
    auto* copy = dynamic_cast<KPSchedule*>(made.get());
    if (!copy)
        return nullptr;
    copy->setDate(m_date);
    copy->m_enabled = m_enabled;
    copy->m_endAfterDate = m_endAfterDate;
    copy->m_endAfterNTimes = m_endAfterNTimes;
    copyListTo(*copy);
    return made;
}

bool KPSchedule::isEqual(const Object& other) const
{
    auto* schedule = dynamic_cast<const KPSchedule*>(&other);
    return schedule && isEqualToSchedule(*schedule);
}

bool KPSchedule::isEqualToSchedule(const KPSchedule& other) const
{
    if (this == &other)
        return true;
    // The classes must match exactly, so a daily and a weekly schedule with the same fields
    // differ. That check comes before hasEqualList, which can therefore count on another schedule
    // of its own class.
    return &classInfo() == &other.classInfo() && m_date == other.m_date && m_enabled == other.m_enabled
        && m_endAfterNTimes == other.m_endAfterNTimes && m_endAfterDate == other.m_endAfterDate && hasEqualList(other);
}

size_t KPSchedule::hash() const
{
    size_t value = ((hashOf(m_date) * 31 + (m_enabled ? 1 : 0)) * 31 + static_cast<size_t>(m_endAfterNTimes)) * 31
        + hashOf(m_endAfterDate);
    // The list is mixed in for these two frequencies only. Leaving a field out of the hash can
    // cause collisions but cannot make equal schedules hash differently.
    if (frequency() == Weekly || frequency() == Monthly)
        value = value * 31 + listHash();
    return value;
}

RefPtr<Dictionary> KPSchedule::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    // An unset date is left out of the record, while the flag and the limit are written each time.
    if (m_date)
        record->set("date", KPSerializer::objectForDateValue(*m_date));
    record->set("enabled", KPSerializer::objectForBoolValue(m_enabled));
    if (m_endAfterDate)
        record->set("endAfterDate", KPSerializer::objectForDateValue(*m_endAfterDate));
    record->set("endAfterNTimes", KPSerializer::objectForIntValue(m_endAfterNTimes));
    storeList(*record);
    return record;
}

RefPtr<Array> KPSchedule::validDays(const Array* days, int32_t last, const char* listName)
{
    auto result = Array::create();
    if (!days)
        return result;
    for (const auto& day : *days) {
        // Anything that is not a number becomes NaN and fails the same test as a bad number. With
        // a last day of 31, the values 1 and 31 stay, while 0, 32 and 2.5 are logged and dropped.
        // Order and duplicates are kept.
        double number = day.isNumber() ? day.doubleValue() : NAN;
        if (std::isfinite(number) && number == std::floor(number) && number >= 1 && number <= last) {
            result->append(day);
            continue;
        }
        Log::write("Ignored %@ in the %s of a schedule: not a whole number from 1 to %d", { day, listName, last });
    }
    return result;
}

std::vector<int32_t> KPSchedule::daysInRange(const Array* days, int32_t last)
{
    std::vector<int32_t> result;
    if (!days)
        return result;
    for (const auto& day : *days) {
        double number = day.isNumber() ? day.doubleValue() : NAN;
        // The same test as in validDays, but without logging. It also keeps the cast within the
        // range of int32_t.
        if (std::isfinite(number) && number == std::floor(number) && number >= 1 && number <= last)
            result.push_back(static_cast<int32_t>(number));
    }
    return result;
}

void KPSchedule::addDay(RefPtr<Array>& days, int32_t day, int32_t last)
{
    if (day < 1 || day > last)
        return;
    // The list is made only once there is a valid day to add, so a refused day leaves a null list
    // null.
    if (!days)
        days = Array::create();
    if (!days->contains(day))
        days->append(day);
}

void KPSchedule::removeDay(const RefPtr<Array>& days, int32_t day)
{
    // Removing the last day leaves an empty list, which equalLists treats as equal to a null one.
    if (days)
        days->removeValue(day);
}

bool KPSchedule::equalLists(const Array* a, const Array* b)
{
    size_t countA = a ? a->count() : 0;
    size_t countB = b ? b->count() : 0;
    if (countA != countB)
        return false;
    for (size_t i = 0; i < countA; ++i) {
        // Compared position by position, so the same days in another order count as different.
        if (!(a->at(i) == b->at(i)))
            return false;
    }
    return true;
}
