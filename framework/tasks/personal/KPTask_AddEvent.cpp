/*
 * Creates one calendar event from the task's fields, saves it to the event store, and describes
 * the task in plain and marked-up text. The perform method hands addEvent to
 * performWithEventStore, which waits for access to events before running it. addEvent settles the
 * title, the times, the calendar, the alarm and the texts in turn and saves last, so a failure on
 * the way leaves no event stored. Reading dates, working out the alert and choosing the calendar
 * are done by helpers of KPTask_AddReminder.
 */
#include "tasks/personal/KPTask_AddEvent.h"

#include "calendar/EventStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPEventStoreSupport.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_AddReminder.h"
#include "tasks/personal/KPTask_Alert_ChoiceModel.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_AddEvent,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Event", .taskFunctionName = "addEvent", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::value);
    table.group();
    table.field<&KPTask_AddEvent::m_event>("event").expanded().form("Event", KPEditors::text("title", 2));
    table.field<&KPTask_AddEvent::m_startDate>("startDate").expanded().form("Start Date", KPEditors::text("variable", 1));
    table.field<&KPTask_AddEvent::m_endDate>("endDate").expanded().form("End Date", KPEditors::text("variable", 1));
    table.field<&KPTask_AddEvent::m_allDay>("allDay").form("All Day", KPEditors::boolean());
    table.field<&KPTask_AddEvent::m_note>("note").expanded().form("Note", KPEditors::note("text", 2));
    table.field<&KPTask_AddEvent::m_url>("url").expanded().form("URL", KPEditors::note("text", 2), KPPropertyRecipe::Advanced);
    table.field<&KPTask_AddEvent::m_calendar>("calendar").expanded().form(
        "Calendar", KPEditors::text("text", 2), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_AddEvent::m_defaultAlert>("defaultAlert").form(
        "Alert", KPEditors::choice([] { return make<KPTask_Alert_ChoiceModel>(); }, 0));
    table.field<&KPTask_AddEvent::m_alert>("alert").expanded().form(
        "└ variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced))

namespace {

// Also the length given to an event whose end is not stated.
constexpr int32_t secondsPerHour = 3600;

} // namespace

KPTaskResult KPTask_AddEvent::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    // The work returns nothing: addEvent reports through the run's task result, which is what this
    // call answers.
    return KPPersonalTaskSupport::performWithEventStore(
        *this, context, KPEventStoreSupport::entityTypeEvent, [this](KPRuntimeActionContext& run) { addEvent(run); });
}

void KPTask_AddEvent::addEvent(KPRuntimeActionContext& run)
{
    String title = run.expandMacro(m_event, true);
    // A blank title field falls back to the input variable's description, so an input that is not
    // text can still name the event.
    if (isEmptyText(title)) {
        Value input = valueForInVariable();
        title = input ? input.description() : String();
    }
    if (isEmptyText(title)) {
        KPPersonalTaskSupport::failWithMessage(*this, run, "Unable to create event - no title");
        return;
    }
    auto store = KPEventStoreSupport::eventStoreSupport()->eventStore();
    auto event = store->newEvent();
    event->setTitle(title);

    // An empty field and a variable that holds no date both make the event start now.
    Date start = KPTask_AddReminder::dateOfValue(m_startDate.isEmpty() ? Value() : run.valueForVariable(m_startDate))
                     .value_or(Date::now());
    // The end variable may hold a date, taken as it is, or a number, taken as seconds after the
    // start: 1800 with a start at 10:00 ends the event at 10:30. Anything else leaves the default
    // of one hour.
    Value endValue = m_endDate.isEmpty() ? Value() : run.valueForVariable(m_endDate);
    Date end = NSDateExtended::incSecond(start, secondsPerHour);
    if (auto date = KPTask_AddReminder::dateOfValue(endValue))
        end = *date;
    else if (endValue.isNumber())
        end = NSDateExtended::incSecond(start, endValue.intValue());
    event->setStartDate(start);
    event->setEndDate(end);
    event->setAllDay(m_allDay);

    auto calendar = KPTask_AddReminder::calendarForNewItem(
        *this, run.expandMacro(m_calendar, true), *store, KPEventStoreSupport::entityTypeEvent);
    // The helper may have asked the person about creating the calendar, and it has already put its
    // fail message on the run, so only the result is set here.
    if (!calendar) {
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    event->setCalendar(calendar);
    // The alarm counts from the start value, all-day events too.
    int32_t offset = KPTask_AddReminder::alertOffset(run, m_alert, m_defaultAlert);
    // The offset is in minutes before the start: 15 with a start at 10:00 puts the alarm at 9:45,
    // and 0 puts it at the start itself. A negative offset adds no alarm.
    if (offset >= 0)
        event->addAlarm(CalendarAlarm { NSDateExtended::incMinute(start, -offset), 0 });
    event->setNotes(run.expandMacro(m_note, true));
    if (String link = run.expandMacro(m_url, true); !link.isEmpty())
        event->setURLValue(URL::create(link));

    String error;
    // The store's reason goes both to the log and into the run's fail message.
    if (!store->save(*event, &error)) {
        Log::write("Error: %@", { error });
        run.setFailMessage(format("Unable to save event: %@", { error }));
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_AddEvent::accessRequired() const
{
    static const RefPtr<Set> access = Set::create({ Value(3) }, false);
    return access;
}

bool KPTask_AddEvent::takesInput() const
{
    // Input matters when the title field is empty, because addEvent then falls back to it, or when
    // the title text itself uses it.
    return m_event.isEmpty() || takesInputInText(m_event);
}

String KPTask_AddEvent::description() const
{
    // A description that was set on the task wins over the generated one.
    if (descriptionSet())
        return KPTask::description();
    auto context = actionContext();
    String title = context ? context->expandMacro(m_event, true) : String();
    // Without a context, or when the macro comes out empty, the raw field text is shown.
    if (title.isEmpty())
        title = m_event.isNull() ? String::empty() : m_event;
    // Stands for the start when there is no context or no start variable, and is the lookup's
    // fallback value too.
    String start = "currentDate";
    if (context && !m_startDate.isEmpty()) {
        Value value = context->valueForVariable(m_startDate, Value(start));
        auto date = KPTask_AddReminder::dateOfValue(value);
        start = date ? NSDateExtended::descriptionWithFormat(*date, "%s,s") : value.description();
    }
    return format("%@ = %@(%@, %@)", { outVariable(), taskFunctionName(), title, start });
}

String KPTask_AddEvent::descriptionMarkup() const
{
    String subject = m_event.isEmpty() ? taggedVariable(Value(inVariableTitle())) : taggedText(m_event);
    String start = m_startDate.isEmpty() ? String(" starting now") : format(", starting at %@", { taggedVariable(Value(m_startDate)) });
    String end = m_endDate.isEmpty() ? String::empty() : format(", ending at %@", { taggedVariable(Value(m_endDate)) });
    // An all-day event "Lunch" with the start variable "noon" and no end reads, tags apart, "Add
    // all day Lunch event, starting at noon".
    return format("Add %@%@ event%@%@", { m_allDay ? String("all day ") : String::empty(), subject, start, end });
}
