/*
 * Registers the "{" marker with the editing options switched off that would let it move, carry a
 * condition or gain a task before it.
 */
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"

#include "model/KPFieldTableBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_ControlFlowBlockStart,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "{", .taskFunctionName = "blockStart", .isVoidTaskFunction = true, .takesInput = false,
        .shouldRenderInDetails = false, .supportsCondition = false, .canMoveTask = false, .canInsertNewTaskBefore = false,
        .includeInFavorites = false }))
