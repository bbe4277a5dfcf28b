/*
 * Saves a calendar item to the event store as one step of a run. perform takes the input
 * variable's value, turns it into an item, asks for access to the store and then saves, ending
 * early where a step gives nothing to go on with. The kind of item comes from virtual methods, so
 * a subclass that overrides them reuses perform, the access set and the description.
 */
#include "tasks/personal/KPTask_UpdateEvent.h"

#include "calendar/EventStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPEventStoreSupport.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPEventValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_UpdateEvent,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Update Event", .taskFunctionName = "updateEvent", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))

int32_t KPTask_UpdateEvent::calendarEntityType() const
{
    return KPEventStoreSupport::entityTypeEvent;
}

// A holder is unwrapped and its content checked again, so one that carries something other than an
// event also gives null.
RefPtr<CalendarItem> KPTask_UpdateEvent::calendarItemForValue(const Value& value) const
{
    if (auto* event = value.as<CalendarEvent>())
        return event;
    if (auto* holder = value.as<KPEventValueHolder>())
        return holder->eventValue().as<CalendarEvent>();
    return nullptr;
}

KPTaskResult KPTask_UpdateEvent::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    RefPtr<KPRuntimeActionContext> run(keepRunContext(context));
    if (!run)
        return KPTaskResult::Failed;
    // Set before the access step, because a refusal there returns whatever result the run holds by
    // then.
    run->setTaskResult(KPTaskResult::Success);
    Value input = valueForInVariable();
    // An empty list becomes an empty value and so counts as no item below.
    if (auto* list = input.as<Array>())
        input = list->count() ? list->at(0) : Value();
    auto item = calendarItemForValue(input);
    if (!item) {
        // Without an item an optional task succeeds and saves nothing; a mandatory one fails with
        // "No event to update".
        if (!mandatory())
            return KPTaskResult::Success;
        KPPersonalTaskSupport::failWithMessage(*this, *run, format("No %@ to update", { entityWord() }));
        return KPTaskResult::Failed;
    }
    bool granted = KPPersonalTaskSupport::accessEventStore(*this, *run, calendarEntityType());
    if (!granted)
        return run->taskResult();
    try {
        String error;
        if (!KPEventStoreSupport::eventStoreSupport()->eventStore()->save(*item, &error)) {
            KPPersonalTaskSupport::failWithMessage(*this, *run, format("Failed to update Calendar Item: %@", { error }));
            return KPTaskResult::Failed;
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}

RefPtr<Set> KPTask_UpdateEvent::accessRequired() const
{
    return Set::create({ Value(calendarEntityTypeAccess()) }, false);
}

String KPTask_UpdateEvent::descriptionMarkup() const
{
    return format("Commit changes in %@ %@", { taggedVariable(Value(inVariableTitle())), entityWord() });
}
