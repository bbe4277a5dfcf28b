/*
 * Copies a temporary action, cloning its runtime workflow but passing the icon and context on as
 * they are.
 */
#include "model/KPRuntimeAction.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRuntimeAction)

RefPtr<Object> KPRuntimeAction::clone() const
{
    RefPtr<KPTasks> runtime;
    if (auto original = runtimeTasks()) {
        RefPtr<Object> copy = original->clone();
        // Without a workflow, or if its clone is not a KPTasks, the copy gets a null one.
        runtime = dynamic_cast<KPTasks*>(copy.get());
    }
    auto copy = make<KPRuntimeAction>();
    copy->initWithUid(uid(), name(), actionIcon(), slot(), nullptr, runtime, actionContext());
    copy->setDescription(description());
    return copy;
}
