/*
 * Creates a fresh KPSystemInformation on each run and stores it in the output variable; the task
 * reads no input, and its only failure is a missing run context.
 */
#include "tasks/textweb/KPTask_SystemInformation.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "utilities/KPSystemInformation.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_SystemInformation,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "System Information", .taskFunctionName = "systemInformation", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting))
// clang-format on

String KPTask_SystemInformation::displayTitle() const
{
    // An empty title gets the fixed text directly; the base class is asked only when a title has
    // been set.
    return title().isEmpty() ? String("System Information") : KPTask::displayTitle();
}

RefPtr<KPVariableClass> KPTask_SystemInformation::primaryVariableType() const
{
    return KPVariableClass::variableClass(&KPSystemInformation::staticClass());
}

String KPTask_SystemInformation::descriptionMarkup() const
{
    return format("Obtain information about the system and assign results to %@", { Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_SystemInformation::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // A new object per run, so a value stored by an earlier run is not changed by this one.
    setValueForOutVariable(Value(make<KPSystemInformation>()));
    // The outcome is recorded in the run as well as returned, and the two must agree.
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}
