#include "tasks/flow/KPTask_ToggleBackgroundWorkflow.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_ToggleBackgroundWorkflow)
