/*
 * Clones a KPInitializationAction by making a fresh one, passing it copies of both workflows
 * through initWithUid, and setting the description afterwards.
 */
#include "model/KPInitializationAction.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInitializationAction)

namespace {

RefPtr<KPTasks> copyOfInitializationWorkflow(const RefPtr<KPTasks>& workflow)
{
    if (!workflow)
        return nullptr;
    RefPtr<Object> copy = workflow->clone();
    // The result takes its own reference before `copy` lets go; a clone of another type would come
    // out as null.
    return dynamic_cast<KPTasks*>(copy.get());
}

} // namespace

RefPtr<Object> KPInitializationAction::clone() const
{
    auto copy = make<KPInitializationAction>();
    copy->initWithUid(uid(), name(), actionIcon(), slot(), copyOfInitializationWorkflow(initializationTasks()),
        copyOfInitializationWorkflow(runtimeTasks()), actionContext());
    copy->setDescription(description());
    return copy;
}
