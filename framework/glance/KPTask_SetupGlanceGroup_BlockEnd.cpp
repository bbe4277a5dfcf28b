/*
 * Closes a glance group's block by moving the top of the run's parent stack into the current-group
 * variable, then hands control to the base block end, whose result becomes the task's own.
 */
#include "glance/KPTask_SetupGlanceGroup_BlockEnd.h"

#include "engine/KPRuntimeActionContext.h"
#include "glance/KPGlanceRunVariables.h"
#include "glance/KPGlanceGroup.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Array.h"
#include "utilities/NSMutableArrayStack.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SetupGlanceGroup_BlockEnd)

void KPTask_SetupGlanceGroup_BlockEnd::initializeNewTask(int64_t tasksType)
{
    KPTask_ControlFlowBlockEnd::initializeNewTask(tasksType);
    setTitle("Add Task to Glance Group");
}

KPTaskResult KPTask_SetupGlanceGroup_BlockEnd::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    if (context) {
        RefPtr<Array> stack = KPGlanceRunVariables::parentStack(*context);
        // A missing or empty stack gives an unset value, so the variable is cleared rather than
        // left on the group that has just ended.
        Value popped = stack && !stack->isEmpty() ? NSMutableArrayStack::pop(*stack) : Value();
        // Only a group is a container; anything else a workflow put there reads as unset.
        context->setValueForVariable(KPGlanceRunVariables::glanceGroup, popped.as<KPGlanceGroup>() ? popped : Value());
    }
    return KPTask_ControlFlowBlockEnd::perform(context, parent);
}
