/*
 * Looks up a stored action by the identifier in the task's input and puts a clone of it in the
 * output variable, so later changes to the output do not touch the looked-up object.
 */
#include "tasks/flow/KPTask_LoadAction.h"

#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_LoadAction,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Load Action" }))

KPTaskResult KPTask_LoadAction::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    Value input = valueForInVariable();
    String uid = input ? input.description() : String();
    // An empty identifier skips the lookup; the cast below then yields null, as it does for a
    // stored object that is not a KPAction.
    RefPtr<KPActionBase> stored = uid.isEmpty() ? nullptr : KPActionDataSource::dataSource()->actionByUID(uid);
    auto* action = dynamic_cast<KPAction*>(stored.get());
    // The output is written on failure too: it becomes an empty value, so no earlier result stays
    // there.
    setValueForOutVariable(action ? Value(action->clone()) : Value());
    return action ? KPTaskResult::Success : KPTaskResult::Failed;
}

String KPTask_LoadAction::descriptionMarkup() const
{
    return format("Load %@ action and assign result to %@", { taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
