/*
 * Adapts the calendar search of the base class to incomplete reminders. It overrides only hooks:
 * the base still runs the task, works out the range and applies filter and limit, while the code
 * here queries the store and names the matching holder and item class.
 */
#include "tasks/personal/KPTask_FindReminders.h"

#include "calendar/EventStore.h"
#include "model/KPFieldTableBuilder.h"
#include "services/KPEventStoreSupport.h"
#include "utilities/KPReminderValueHolder.h"

using namespace Orvex;

// The row keeps the inherited key and field; only its label and editor are described anew, as
// "List" instead of "Calendar".
ORVEX_DEFINE_CLASS(KPTask_FindReminders,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Find Reminders", .taskFunctionName = "findReminders" });
    table.redescribe(KPPropertyRecipe(TASK_PROP_GET_EVENTS_LIST, "List", KPEditors::text("text(s)", 2))))

int32_t KPTask_FindReminders::calendarEntityType() const
{
    return KPEventStoreSupport::entityTypeReminder;
}

std::vector<RefPtr<CalendarItem>> KPTask_FindReminders::calendarItems(
    EventStore& store, std::optional<Date> start, std::optional<Date> end, const std::vector<RefPtr<EventCalendar>>& calendars)
{
    ReminderQuery query;
    query.calendars = calendars;
    query.completion = ReminderQuery::Completion::Incomplete;
    // The bounds are passed on as they come, so two empty ones leave the query open, and the loop
    // below has to drop the reminders that have a due date.
    query.start = start;
    query.end = end;
    std::vector<RefPtr<CalendarItem>> items;
    for (auto& reminder : store.reminders(query)) {
        // The open query stands for the reminders without a due date only.
        if (!start && !end && reminder->dueDateComponents())
            continue;
        items.push_back(std::move(reminder));
    }
    return items;
}

Value KPTask_FindReminders::eventValueHolder(const CalendarItem& item) const
{
    return Value(KPValueHolder::holderWithId<KPReminderValueHolder>(Value(item.calendarItemIdentifier())));
}

const ClassInfo& KPTask_FindReminders::itemClass() const
{
    return CalendarReminder::staticClass();
}
