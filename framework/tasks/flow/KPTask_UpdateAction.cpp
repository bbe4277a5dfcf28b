/*
 * Saves the action found in the task's input variable through the run-action support, and fails
 * when there is none.
 */
#include "tasks/flow/KPTask_UpdateAction.h"

#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_UpdateAction,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Update Action", .isVoidTaskFunction = true }))

KPTaskResult KPTask_UpdateAction::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    // A missing input and a value of another type both give null here, so the task ends as Failed
    // before anything is saved.
    RefPtr<KPAction> action = valueForInVariable().asRef<KPAction>();
    if (!action)
        return KPTaskResult::Failed;
    KPRunActionSupport::saveAction(action);
    return KPTaskResult::Success;
}

String KPTask_UpdateAction::descriptionMarkup() const
{
    return format("Update %@ action", { taggedVariable(Value(inVariableTitle())) });
}
