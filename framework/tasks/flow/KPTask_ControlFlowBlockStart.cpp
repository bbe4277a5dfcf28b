#include "tasks/flow/KPTask_ControlFlowBlockStart.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPTask_ControlFlowBlockStart)
