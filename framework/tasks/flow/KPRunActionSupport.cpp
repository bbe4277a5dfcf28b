/*
 * Finds the action that a run belongs to and changes it where the change will last. A change of
 * icon tries three places in turn: the action editor the run came from, the stored action with the
 * same identifier, and the action held in the run's own variable. The last two are saved through
 * the action data source, while the editor receives the icon on the main loop.
 */
#include "tasks/flow/KPRunActionSupport.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "loop/RunLoop.h"

using namespace Orvex;

namespace KPRunActionSupport {

KPActionEditorContext* actionEditor(KPRuntimeActionContext& context, RefPtr<Object>& holder)
{
    Value editor = context.valueForVariable(VAR_ACTION_EDITOR, Value(), true, nullptr);
    holder = editor.objectRef();
    return dynamic_cast<KPActionEditorContext*>(holder.get());
}

String runActionUID(const KPRuntimeActionContext& context)
{
    auto* action = dynamic_cast<KPAction*>(context.action().get());
    return action ? action->uid() : String();
}

void saveAction(const RefPtr<KPAction>& action)
{
    auto store = KPActionDataSource::dataSource();
    RefPtr<KPActionBase> folder = store->actionFolderForAction(action.get());
    store->updateAction(action, folder.get());
}

bool updateStoredAction(const KPRuntimeActionContext& context, const std::function<void(KPAction&)>& change)
{
    String uid = runActionUID(context);
    // Without an identifier the store is not asked at all, and `change` is not called.
    if (uid.isEmpty())
        return false;
    RefPtr<KPActionBase> stored = KPActionDataSource::dataSource()->actionByUID(uid);
    RefPtr<KPAction> action(dynamic_cast<KPAction*>(stored.get()));
    if (!action)
        return false;
    change(*action);
    saveAction(action);
    return true;
}

} // namespace KPRunActionSupport

bool KPRunActionSupport::setActionIcon(KPRuntimeActionContext& run, const RefPtr<KPActionIcon>& icon)
{
    RefPtr<Object> holder;
    if (actionEditor(run, holder)) {
        // The update is posted, so true is returned before the editor has the icon. The block
        // captures `holder` to keep the editor alive until then, and casts again because it holds
        // a plain Object.
        RunLoop::main().post([holder, icon] {
            if (auto* editor = dynamic_cast<KPActionEditorContext*>(holder.get()))
                editor->updateActionIcon(icon);
        });
        return true;
    }
    if (updateStoredAction(run, [&](KPAction& action) { action.setActionIcon(icon); }))
        return true;
    // Reached when the run's action has no identifier or the store doesn't know it.
    RefPtr<KPAction> fallback = run.valueForVariable("$action").asRef<KPAction>();
    if (!fallback)
        return false;
    fallback->setActionIcon(icon);
    saveAction(fallback);
    return true;
}
