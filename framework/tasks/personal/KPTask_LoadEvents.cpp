/*
 * Wraps calendar-item identifiers from the input variable in holder values and assigns the list to
 * the output. The flow in perform() is fixed, while the holder, item class, access kind and
 * wording come from virtual methods, so a subclass can serve another kind of calendar item without
 * repeating it.
 */
#include "tasks/personal/KPTask_LoadEvents.h"

#include "calendar/CalendarEvent.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPEventValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_LoadEvents,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Load Events", .taskFunctionName = "loadEvents" });
    table.hide(KPTaskRows::alwaysPrompt | KPTaskRows::defaultValue))

KPTaskResult KPTask_LoadEvents::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // The lambda goes through this, so an override of createValueHolder() decides the holder type.
    auto holders = KPPersonalTaskSupport::holdersForIdentifiers(
        valueForInVariable(), [this](const String& identifier) { return createValueHolder(identifier); });
    // Failing happens before the assignment, so a mandatory run without identifiers leaves the
    // output variable alone.
    if ((!holders || holders->count() == 0) && mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    setValueForOutVariable(holders ? Value(holders) : Value());
    return KPTaskResult::Success;
}

Value KPTask_LoadEvents::createValueHolder(const String& identifier) const
{
    return Value(KPValueHolder::holderWithId<KPEventValueHolder>(Value(identifier)));
}

const ClassInfo& KPTask_LoadEvents::itemClass() const
{
    return CalendarEvent::staticClass();
}

RefPtr<Set> KPTask_LoadEvents::accessRequired() const
{
    return Set::create({ Value(calendarEntityTypeAccess()) }, false);
}

RefPtr<KPVariableClass> KPTask_LoadEvents::primaryVariableType() const
{
    // The element type comes from itemClass(), which an override must keep in line with the
    // holders it creates.
    return KPVariableClass::variableClass(&Array::staticClass(), &itemClass());
}

String KPTask_LoadEvents::descriptionMarkup() const
{
    // With the default word this begins "Load events by".
    return format("Load %@ by %@ ID's and assign them to %@",
        { entityWord(), taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
