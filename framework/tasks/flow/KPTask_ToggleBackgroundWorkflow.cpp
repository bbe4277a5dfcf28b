#include "tasks/flow/KPTask_ToggleBackgroundWorkflow.h"

#include "model/KPFieldTableBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_ToggleBackgroundWorkflow,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Toggle Background Workflow", .taskFunctionName = "toggleBackgroundWorkflow" }))
