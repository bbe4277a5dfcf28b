/*
 * Finds calendar items in a date range and returns them as value holders, for events here and for
 * other kinds through virtual hooks. After perform has obtained the event store for the kind,
 * findItems works out the start, the calendars and the end, and asks calendarItems for the items.
 * It then filters, limits and checks for an empty result, and only at the end turns the items into
 * holders. The hooks must agree on one kind, because entity type, item class and holder are used
 * together.
 */
#include "tasks/personal/KPTask_FindEvents.h"

#include "calendar/EventStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPEventStoreSupport.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_AddReminder.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/NSDateExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_FindEvents,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Find Events", .taskFunctionName = "findEvents" });
    table.hide(KPTaskRows::input | KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_FindEvents::m_startDate>(TASK_PROP_GET_EVENTS_START_DATE).expanded().form(
        "Start Date", KPEditors::text("variable", 1));
    table.field<&KPTask_FindEvents::m_endDate>(TASK_PROP_GET_EVENTS_END_DATE).expanded().form(
        "End Date", KPEditors::text("variable", 1));
    table.field<&KPTask_FindEvents::m_filter>(TASK_PROP_GET_EVENTS_FILTER).expanded().form(
        "Filter", KPEditors::note("condition", 1).allowSwitchKeyboardType());
    table.field<&KPTask_FindEvents::m_list>(TASK_PROP_GET_EVENTS_LIST).expanded().form(
        "Calendar", KPEditors::text("text(s)", 2));
    table.group();
    table.field<&KPTask_FindEvents::m_limitMaxCount>(TASK_PROP_GET_EVENTS_LIMIT_MAX_COUNT).form(
        "Limit Max Count", KPEditors::boolean());
    table.field<&KPTask_FindEvents::m_maxCount>(TASK_PROP_GET_EVENTS_MAX_COUNT).form(
        "Max Count", KPEditors::stepper(1, 100, 1)))

namespace {

constexpr int32_t secondsPerDay = 86400;

// The start of the current day, a second before midnight.
Date startOfToday()
{
    Date now = Date::now();
    // Only year, month and day are kept: on 5 March at 14:30 this gives 5 March 00:00:00, and the
    // result is 4 March 23:59:59. Should the parts give no date, the current time less one second
    // is used.
    auto midnight = ItemDateComponents::dateOnly(NSDateExtended::year(now), NSDateExtended::month(now), NSDateExtended::day(now)).date();
    return NSDateExtended::incSecond(midnight.value_or(now), -1);
}

} // namespace

KPTask_FindEvents::KPTask_FindEvents() = default;

// Used twice: perform asks for access to the store with it, and findItems picks the kind of
// calendars to list by it.
int32_t KPTask_FindEvents::calendarEntityType() const
{
    return KPEventStoreSupport::entityTypeEvent;
}

std::vector<RefPtr<CalendarItem>> KPTask_FindEvents::calendarItems(
    EventStore& store, std::optional<Date> start, std::optional<Date> end, const std::vector<RefPtr<EventCalendar>>& calendars)
{
    std::vector<RefPtr<CalendarItem>> items;
    // Events are read for a closed range only, so a missing end gives no items instead of an
    // unbounded search.
    if (!start || !end)
        return items;
    for (auto& event : store.events(*start, *end, calendars))
        items.push_back(std::move(event));
    return items;
}

Value KPTask_FindEvents::eventValueHolder(const CalendarItem& item) const
{
    // The holder is made from the item's identifier, not from the item itself.
    return Value(KPValueHolder::holderWithId<KPEventValueHolder>(Value(item.calendarItemIdentifier())));
}

const ClassInfo& KPTask_FindEvents::itemClass() const
{
    return CalendarEvent::staticClass();
}

KPTaskResult KPTask_FindEvents::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    return KPPersonalTaskSupport::performWithEventStore(
        *this, context, calendarEntityType(), [this](KPRuntimeActionContext& run) { findItems(run); });
}

void KPTask_FindEvents::findItems(KPRuntimeActionContext& run)
{
    auto store = KPEventStoreSupport::eventStoreSupport()->eventStore();
    std::optional<Date> start;
    // Only a blank start falls back to today. A start that is given but cannot be read as a date
    // leaves the value empty, and the range search below is skipped.
    if (m_startDate.isEmpty())
        start = startOfToday();
    else
        start = KPTask_AddReminder::dateOfValue(run.valueForVariable(m_startDate));

    std::vector<RefPtr<EventCalendar>> calendars;
    // Macros are expanded before the test for blank, so a list whose macro expands to nothing
    // means every calendar.
    String listText = run.expandMacro(m_list, true);
    if (!listText.isEmpty()) {
        auto titles = listText.split(",");
        auto type = calendarEntityType() == KPEventStoreSupport::entityTypeReminder ? CalendarEntityType::Reminder : CalendarEntityType::Event;
        for (const auto& calendar : store->calendars(type)) {
            // A calendar is taken when its title equals one of the listed parts; calendars that
            // share a title are all taken, and a part that fits none is ignored.
            if (std::find(titles.begin(), titles.end(), calendar->title()) != titles.end())
                calendars.push_back(calendar);
        }
    }
    // An empty calendar vector means every calendar to calendarItems. If the list names "Work" and
    // no such calendar exists, this is false and nothing is searched, where otherwise all
    // calendars would be.
    bool anyCalendar = listText.isEmpty() || !calendars.empty();

    std::vector<RefPtr<CalendarItem>> items;
    if (start && anyCalendar) {
        // An end that is neither a date nor a length keeps the default range of one day: a range
        // without an end would read every item to come.
        std::optional<Date> end = NSDateExtended::incDay(*start, 1);
        if (!m_endDate.isEmpty()) {
            Value endValue = run.valueForVariable(m_endDate);
            // A date is tried first; a number that is not accepted as one is a length in seconds
            // from the start. With a start at 09:00, 5400 ends the range at 10:30.
            if (auto date = KPTask_AddReminder::dateOfValue(endValue))
                end = *date;
            else if (endValue.isNumber())
                end = NSDateExtended::incSecond(*start, endValue.intValue());
        }
        items = calendarItems(*store, start, end, calendars);
    }
    // Two empty bounds ask calendarItems for the items without a due date. This happens only for
    // kinds that have them, when both dates are blank or the start is "-". They are appended after
    // the dated items, so a limit without a filter uses up the dated ones first.
    if (returnNoDueDateEvents() && anyCalendar && ((m_startDate.isEmpty() && m_endDate.isEmpty()) || m_startDate == String("-"))) {
        for (auto& item : calendarItems(*store, std::nullopt, std::nullopt, calendars))
            items.push_back(std::move(item));
    }

    auto found = Array::create();
    for (const auto& item : items)
        found->append(Value(item));
    // The filter picks the items first, so that the limit counts only items that match.
    if (!m_filter.isEmpty()) {
        try {
            found = KPActionContext::filteredArray(*found, m_filter, run);
        } catch (const Exception& exception) {
            // A filter that cannot be evaluated fails the task and leaves the out variable unset,
            // so a partly filtered list is never handed on.
            String message = format("Unable to filter %@: %@", { entityWord(), exception.reason() });
            KPPersonalTaskSupport::failWithMessage(*this, run, message);
            return;
        }
    }
    // The maximum is raised to at least 0 before the cast, since a negative number would turn into
    // a huge size_t. With a maximum of 3 and five items, those at index 0 to 2 are kept.
    if (m_limitMaxCount && found->count() > size_t(std::max(m_maxCount, 0))) {
        auto limited = Array::create();
        for (size_t index = 0; index < size_t(std::max(m_maxCount, 0)); ++index)
            limited->append(found->at(index));
        found = limited;
    }
    if (found->count() == 0 && mandatory()) {
        KPPersonalTaskSupport::failWithMessage(*this, run, mandatoryMessage());
        return;
    }
    // Holders are made last because the filter above is applied to the calendar items themselves.
    auto holders = Array::create();
    for (const auto& item : *found) {
        if (auto* calendarItem = item.as<CalendarItem>())
            holders->append(eventValueHolder(*calendarItem));
    }
    setValueForOutVariable(Value(holders));
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_FindEvents::accessRequired() const
{
    // The number comes from a hook, so a derived task asks for its own kind of access without
    // overriding this method.
    return Set::create({ Value(calendarEntityTypeAccess()) }, false);
}

RefPtr<KPVariableClass> KPTask_FindEvents::primaryVariableType() const
{
    // The type is a list whose elements are of the hook's class, so it follows the kind of item.
    return KPVariableClass::variableClass(&Array::staticClass(), &itemClass());
}

bool KPTask_FindEvents::takesInput() const
{
    return takesInputInExpression(m_startDate) || takesInputInExpression(m_endDate);
}

String KPTask_FindEvents::description() const
{
    if (descriptionSet())
        return KPTask::description();
    String arguments;
    // Blank parts are left out along with their comma: a blank start, the end "e" and the filter
    // "f" give "e, f". If all are blank, arguments is still a null string, which is why it is
    // replaced below.
    for (const auto* text : { &m_startDate, &m_endDate, &m_filter }) {
        if (text->isEmpty())
            continue;
        arguments = arguments.isEmpty() ? *text : arguments + ", " + *text;
    }
    return format("%@=%@(%@)", { outVariable(), taskFunctionName(), arguments.isNull() ? String::empty() : arguments });
}

String KPTask_FindEvents::descriptionMarkup() const
{
    String limit = m_limitMaxCount ? format("max %@ ", { taggedNumber(Value(m_maxCount)) }) : String::empty();
    String start = m_startDate.isEmpty() ? String(", starting now") : format(", starting at %@", { taggedVariable(Value(m_startDate)) });
    String end = m_endDate.isEmpty() ? String(", ending in 1 day") : format(", ending at %@", { taggedVariable(Value(m_endDate)) });
    String filter = m_filter.isEmpty() ? String::empty() : format(", matching %@ ", { taggedProp(Value(m_filter)) });
    // The hook words let derived kinds share this sentence. The limit ends in a blank and the
    // later parts begin with a comma, as in "Find max 3 events, starting at A, ending in 1 day".
    String markup = format("Find %@%@%@%@%@", { limit, entityWord(), start, end, filter });
    if (!m_list.isEmpty())
        markup = markup + format(" from %@ %@", { taggedText(m_list), calendarWord() });
    return markup;
}
