/*
 * Waits for the fixed interval through KPFlowSupport::sleep; a false answer from it ends the task
 * as Cancelled instead of Success.
 */
#include "tasks/flow/KPTask_Sleep.h"

#include "model/KPFieldTableBuilder.h"
#include "tasks/flow/KPFlowSupport.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Sleep,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Sleep", .taskFunctionName = "sleep" }))

KPTaskResult KPTask_Sleep::perform(const RefPtr<KPActionContext>&, const Value&)
{
    return KPFlowSupport::sleep(interval) ? KPTaskResult::Success : KPTaskResult::Cancelled;
}
