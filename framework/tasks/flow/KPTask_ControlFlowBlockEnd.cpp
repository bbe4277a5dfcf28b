#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ControlFlowBlockEnd)

int32_t KPTask_ControlFlowBlockEnd::perform(const RefPtr<KPActionContext>&, const Value&)
{
    // The jump to the owner's answer goes through the run's "$nextTask", which the run context carries;
    // without one there is nowhere to go.
    return 1;
}
