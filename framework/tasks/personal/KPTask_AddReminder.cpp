/*
 * Creates one reminder, saves it, and gives out a holder made from its identifier; it also carries
 * the alert, date and calendar helpers that the event task uses. The perform method hands
 * addReminder to performWithEventStore, which waits for access to reminders first. addReminder
 * sets the title, the due date with its alarm, the list, the texts, the priority and the
 * completion, then saves, and only after that sets the output. calendarForNewItem builds on
 * getCalendar, calling it once to look and, after the person agrees, again to create.
 */
#include "tasks/personal/KPTask_AddReminder.h"

#include "calendar/EventStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPEventStoreSupport.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "tasks/personal/KPTask_Alert_ChoiceModel.h"
#include "time/TimeZone.h"
#include "utilities/KPDate.h"
#include "utilities/KPReminderValueHolder.h"
#include "utilities/NSDateExtended.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// Alert, priority and completion each have a fixed row and a "variable" row; when a variable is
// named, its value is used before the fixed one. The note has no field of its own and is kept in
// the inherited hints.
ORVEX_DEFINE_CLASS(KPTask_AddReminder,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Reminder", .taskFunctionName = "addReminder", .isVoidTaskFunction = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_AddReminder::m_reminder>("reminder").expanded().form("Reminder", KPEditors::text("text", 2));
    table.field<&KPTask_AddReminder::m_date>("date").expanded().form("Date", KPEditors::text("variable", 1));
    table.describe(KPPropertyRecipe("hints", "Note", KPEditors::note("text", 2)));
    table.field<&KPTask_AddReminder::m_list>("list").expanded().form(
        "List", KPEditors::text("text", 2), KPPropertyRecipe::Advanced);
    table.field<&KPTask_AddReminder::m_url>("url").expanded().form(
        "URL", KPEditors::text("text", 2), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_AddReminder::m_defaultAlert>("defaultAlert").form(
        "Alert", KPEditors::choice([] { return make<KPTask_Alert_ChoiceModel>(); }, 0));
    table.field<&KPTask_AddReminder::m_alert>("alert").expanded().form(
        "└ variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_AddReminder::m_priorityDefault>("priorityDefault").form(
        "Priority", KPEditors::options<&KPTask_AddReminder::priorityTable>(1));
    table.field<&KPTask_AddReminder::m_priority>("priority").expanded().form(
        "└ variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_AddReminder::m_completedDefault>("completedDefault").form(
        "Completed", KPEditors::boolean(), KPPropertyRecipe::Advanced);
    table.field<&KPTask_AddReminder::m_completed>("completed").expanded().form(
        "└ variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced))

namespace {

constexpr int32_t minutesPerHour = 60;
constexpr int32_t minutesPerDay = 1440;

// A variable's value read as a whole number; text that is not exactly one counts as 0.
int32_t wholeNumberOfVariable(KPActionContext& context, const String& variable, const Value& defaultValue)
{
    // The default serves twice: directly when no variable is named, and as the lookup's fallback
    // when one is.
    Value value = variable.isEmpty() ? defaultValue : context.valueForVariable(variable, defaultValue);
    // Going through the description lets a number and its text form read alike, so 15 and "15"
    // both give 15.
    Value number = NSStringExtended::parseInt(value ? value.description() : String::empty());
    return number ? number.intValue() : 0;
}

} // namespace

const KPOptionTable& KPTask_AddReminder::priorityTable()
{
    // The numbers run against the marks, as in iCalendar: 1 is the highest priority, 9 the lowest
    // and 0 none.
    static const KPOptionTable table {
        { 0, "None" },
        { 9, "!" },
        { 5, "!!" },
        { 1, "!!!" },
    };
    return table;
}

RefPtr<Array> KPTask_AddReminder::listAlerts()
{
    // Minutes before the time, with -1 for no alert. The values from 60 up are whole hours or
    // whole days because alertAsString divides without showing a remainder.
    static const RefPtr<Array> alerts = Array::create({ -1, 0, 1, 5, 10, 15, 30, 45, 60, 120, 1440, 2880 }, false);
    return alerts;
}

// Picks the largest unit that fits: 45 gives "45 minutes before", 120 gives "2 hours before" and
// 2880 gives "2 days before". The tests run from small to large, so each one relies on the earlier
// ones having returned.
String KPTask_AddReminder::alertAsString(int32_t minutes)
{
    if (minutes < 0)
        return "None";
    if (minutes == 0)
        return "At time of event or reminder";
    if (minutes < minutesPerHour)
        return minutes == 1 ? String("1 minute before") : format("%d minutes before", { minutes });
    if (minutes < minutesPerDay)
        return minutes == minutesPerHour ? String("1 hour") : format("%d hours before", { minutes / minutesPerHour });
    return minutes == minutesPerDay ? String("1 day") : format("%d days before", { minutes / minutesPerDay });
}

RefPtr<Dictionary> KPTask_AddReminder::alertDataSource()
{
    static const RefPtr<Dictionary> alerts = [] {
        std::vector<Dictionary::Entry> entries;
        // The shown text is the key and the minutes are the value, so two alerts must not share a
        // text.
        for (const auto& alert : *listAlerts())
            entries.push_back({ alertAsString(alert.intValue()), alert });
        return Dictionary::create(std::move(entries), false);
    }();
    return alerts;
}

// Answers null both when nothing matches and creation is not asked for, and when a new calendar
// cannot be saved. The error text is written only in the second case, and may be left out by
// passing null.
RefPtr<EventCalendar> KPTask_AddReminder::getCalendar(
    const String& title, EventStore& store, int32_t entityType, bool create, String* error)
{
    auto type = entityType == KPEventStoreSupport::entityTypeReminder ? CalendarEntityType::Reminder : CalendarEntityType::Event;
    // An empty title means the store's default, and no calendar is created for it even when create
    // is set.
    if (title.isEmpty())
        return store.defaultCalendar(type);
    // Titles typed in a task seldom match the case of the calendar's own; a near miss must not make a
    // second calendar beside the person's.
    for (const auto& calendar : store.calendars(type)) {
        // Spaces at the ends are ignored as well, so " work " finds "Work"; the first match is
        // taken.
        if (calendar->title().trimmed().equalsIgnoringCase(title.trimmed()))
            return calendar;
    }
    if (!create)
        return nullptr;
    auto calendar = store.newCalendar(type);
    calendar->setTitle(title);
    String reason;
    // The new calendar is returned only once it is stored, so a caller does not put an item in one
    // that failed to save.
    if (!store.saveCalendar(*calendar, &reason)) {
        Log::write("Error: %@", { reason });
        if (error)
            *error = reason;
        return nullptr;
    }
    return calendar;
}

// Finds the calendar or list for a new item, offering to create a missing one. On failure it
// leaves a message on the run and answers null; setting the failed result is up to the caller.
RefPtr<EventCalendar> KPTask_AddReminder::calendarForNewItem(
    KPTask& task, const String& title, EventStore& store, int32_t entityType)
{
    auto* run = task.runtimeContext().get();
    if (auto calendar = getCalendar(title, store, entityType))
        return calendar;
    String kind = entityType == KPEventStoreSupport::entityTypeReminder ? String("list") : String("calendar");
    // Nothing is created before the person agrees. Where no question can be shown the answer is
    // NO, and the run gets the message that the calendar or list does not exist.
    bool create = KPPersonalTaskSupport::askYesNo(task, format("There is no %@ named \"%@\". Create it?", { kind, title }));
    if (!create) {
        if (run)
            run->setFailMessage(format("There is no %@ named \"%@\"", { kind, title }));
        return nullptr;
    }
    String error;
    // This call goes through the titles again before creating, so a calendar added while the
    // question was open is used and not doubled.
    auto calendar = getCalendar(title, store, entityType, true, &error);
    if (!calendar && run)
        run->setFailMessage(format("Unable to create %@ \"%@\": %@", { kind, title, error }));
    return calendar;
}

// Zero is a real offset, an alarm at the time itself, so callers must test for a negative number
// to find out that no alarm is wanted.
int32_t KPTask_AddReminder::alertOffset(KPActionContext& context, const String& alertVariable, int32_t defaultAlert)
{
    return wholeNumberOfVariable(context, alertVariable, Value(defaultAlert));
}

// Text and numbers are not parsed as dates. They give no value, which leaves each caller to choose
// its own default.
std::optional<Date> KPTask_AddReminder::dateOfValue(const Value& value)
{
    if (value.isDate())
        return value.date();
    if (auto* date = value.as<KPDate>())
        return date->toDate();
    return std::nullopt;
}

KPTaskResult KPTask_AddReminder::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    return KPPersonalTaskSupport::performWithEventStore(
        *this, context, KPEventStoreSupport::entityTypeReminder, [this](KPRuntimeActionContext& run) { addReminder(run); });
}

void KPTask_AddReminder::addReminder(KPRuntimeActionContext& run)
{
    String title = run.expandMacro(m_reminder, true);
    // A blank title field falls back to the input variable's description; only when that is blank
    // too does the task fail.
    if (isEmptyText(title)) {
        Value input = valueForInVariable();
        title = input ? input.description() : String();
    }
    if (isEmptyText(title)) {
        KPPersonalTaskSupport::failWithMessage(*this, run, "Unable to create reminder - no title");
        return;
    }
    auto store = KPEventStoreSupport::eventStoreSupport()->eventStore();
    auto reminder = store->newReminder();
    reminder->setTitle(title);

    Value dueValue = m_date.isEmpty() ? Value() : run.valueForVariable(m_date);
    // Without a usable date the reminder gets neither a due date nor an alarm, and the alert
    // settings are not read.
    if (auto due = dateOfValue(dueValue)) {
        // Only a date picked as a day is a reminder without a time: a plain date at noon keeps its time.
        auto* pickedDate = dueValue.as<KPDate>();
        bool dateOnly = pickedDate && pickedDate->datePickerMode() == KPDate::DateOnly;
        // The last argument says whether the time of day is kept; the parts are worked out in the
        // current time zone.
        reminder->setDueDateComponents(ItemDateComponents::fromDate(*due, TimeZone::current()->name(), !dateOnly));
        int32_t offset = alertOffset(run, m_alert, m_defaultAlert);
        // A reminder due at 9:00 with an offset of 30 rings at 8:30, and an offset of -1 adds no
        // alarm.
        if (offset >= 0)
            reminder->addAlarm(CalendarAlarm { NSDateExtended::incMinute(*due, -offset), 0 });
    }

    auto list = calendarForNewItem(*this, run.expandMacro(m_list, true), *store, KPEventStoreSupport::entityTypeReminder);
    // The fail message is already on the run, so only the result is missing.
    if (!list) {
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    reminder->setCalendar(list);
    reminder->setNotes(run.expandMacro(hints(), true));
    if (String link = run.expandMacro(m_url, true); !link.isEmpty())
        reminder->setURLValue(URL::create(link));

    int32_t priority = wholeNumberOfVariable(run, m_priority, Value(m_priorityDefault));
    // A number outside 0 to 9 is ignored, not clamped: 12 leaves the priority of the new reminder
    // untouched.
    if (priority >= 0 && priority <= 9)
        reminder->setPriority(priority);
    // Only exactly 1 marks the reminder as completed; any other number, or text that is not a
    // number, leaves it open.
    if (wholeNumberOfVariable(run, m_completed, Value(m_completedDefault ? 1 : 0)) == 1)
        reminder->setCompleted(true);

    String error;
    // Saving comes before the output is set, so a failed save gives out no identifier.
    if (!store->save(*reminder, &error)) {
        Log::write("Error: %@", { error });
        run.setFailMessage(format("Unable to save reminder: %@", { error }));
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    // Later tasks receive a holder made from the identifier, not the reminder object built here.
    setValueForOutVariable(Value(KPValueHolder::holderWithId<KPReminderValueHolder>(Value(reminder->calendarItemIdentifier()))));
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_AddReminder::accessRequired() const
{
    static const RefPtr<Set> access = Set::create({ Value(4) }, false);
    return access;
}

RefPtr<KPVariableClass> KPTask_AddReminder::primaryVariableType() const
{
    // The declared type is the reminder class, while the value set by a run is a holder for such a
    // reminder.
    return KPVariableClass::variableClass(&CalendarReminder::staticClass());
}

String KPTask_AddReminder::description() const
{
    if (descriptionSet())
        return KPTask::description();
    auto context = actionContext();
    String title = context ? context->expandMacro(m_reminder, true) : String();
    if (title.isEmpty())
        title = m_reminder.isNull() ? String::empty() : m_reminder;
    // The variable's name is shown until its value proves to be a date, so a value of another kind
    // leaves the name in place.
    String due = m_date.isNull() ? String::empty() : m_date;
    if (context && !m_date.isEmpty()) {
        if (auto date = dateOfValue(context->valueForVariable(m_date)))
            due = NSDateExtended::descriptionWithFormat(*date, "%s,s");
    }
    return format("%@ = %@(%@, %@)", { outVariable(), taskFunctionName(), title, due });
}

String KPTask_AddReminder::descriptionMarkup() const
{
    String subject = m_reminder.isEmpty() ? taggedVariable(Value(inVariableTitle())) : taggedText(m_reminder);
    String due = m_date.isEmpty() ? String::empty() : format(" due at %@", { taggedVariable(Value(m_date)) });
    String alert = String::empty();
    // The alert is mentioned only along with a date, because addReminder adds an alarm only to a
    // reminder that has one.
    if (!m_date.isEmpty()) {
        // A negative default passes a null text instead of "None", and an empty part drops the
        // whole phrase.
        String part = taggedFormatVariableDescription(
            m_alert, m_defaultAlert < 0 ? String() : alertAsString(m_defaultAlert), true);
        if (!part.isEmpty())
            alert = format(" with alert %@", { part });
    }
    // The reminder "Call" with the date variable "tomorrow", no alert and the list "Home" reads,
    // tags apart, "Add Call reminder due at tomorrow to Home list".
    String markup = format("Add %@ reminder%@%@", { subject, due, alert });
    if (!m_list.isEmpty())
        markup = markup + format(" to %@ list", { taggedText(m_list) });
    return markup;
}
