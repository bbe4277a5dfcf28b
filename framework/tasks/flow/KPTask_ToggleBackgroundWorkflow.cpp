/*
 * Switches the background workflow of the running action on or off and can start that workflow at
 * once. There are three routes: an open editor is asked to make the change, an action belonging to
 * a reminder is changed and saved through that reminder, and other actions are looked up by uid
 * and saved in the action store. Missing pieces such as the run, the reminder or the action end
 * the task quietly with success.
 */
#include "tasks/flow/KPTask_ToggleBackgroundWorkflow.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/flow/KPReminderActionOwner.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ToggleBackgroundWorkflow,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Toggle Background Workflow", .taskFunctionName = "toggleBackgroundWorkflow", .isVoidTaskFunction = true,
        .takesInput = false });
    table.hide(KPTaskRows::value);
    table.group();
    table.field<&KPTask_ToggleBackgroundWorkflow::m_enableWorkflow>("enableWorkflow")
        .form("Enable Background Workflow", KPEditors::boolean(), 0, "NSNumber");
    table.field<&KPTask_ToggleBackgroundWorkflow::m_forcePerformWorkflow>("forcePerformWorkflow")
        .form("Force Perform Background Workflow", KPEditors::boolean(), 0, "NSNumber"))

String KPTask_ToggleBackgroundWorkflow::displayTitle() const
{
    return format("%@ Background Workflow", { m_enableWorkflow ? "Enable" : "Disable" });
}

String KPTask_ToggleBackgroundWorkflow::dslStatementComment() const
{
    // A comment is written for a title set on the task; the generated display title is not used in
    // its place.
    return title().isEmpty() ? String() : KPTask::dslStatementComment(title());
}

KPTaskResult KPTask_ToggleBackgroundWorkflow::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    RefPtr<Object> holder;
    if (KPRunActionSupport::actionEditor(*run, holder)) {
        bool enable = m_enableWorkflow;
        // The change is posted to the main run loop and may happen after this task has returned.
        // The lambda therefore captures holder, which keeps the editor alive, and a copy of the
        // flag instead of this.
        RunLoop::main().post([holder, enable] {
            if (auto* editor = dynamic_cast<KPActionEditorContext*>(holder.get()))
                editor->changeBackgroundWorkflowEnabled(enable);
        });
        // The editor route ends here: this task saves nothing itself and does not reach the forced
        // run below.
        return KPTaskResult::Success;
    }
    String uid = KPRunActionSupport::runActionUID(*run);
    RefPtr<KPAction> action;
    // A change is needed when the workflow's "disabled" still equals the wanted "enabled".
    auto change = [this](KPAction& target) {
        RefPtr<KPTasks> background = target.backgroundWorkflow();
        // The two flags have opposite senses. Enabling with disabled() true compares equal, so
        // disabled becomes false and the caller saves; enabling with disabled() false differs, so
        // nothing is changed or saved.
        if (!background || background->disabled() != m_enableWorkflow)
            return false;
        background->setDisabled(!m_enableWorkflow);
        return true;
    };
    // The action of such a run lives in its reminder, so it is fetched from the "reminder"
    // variable and not from the action store.
    if (uid.startsWith("reminder:")) {
        Value reminderValue = run->valueForVariable("reminder");
        auto* reminder = dynamic_cast<KPReminderActionOwner*>(reminderValue.object());
        if (!reminder) {
            auto* running = dynamic_cast<KPAction*>(run->action().get());
            Log::write("No reminder for reminder action: %@", { running ? running->displayName() : uid });
            return KPTaskResult::Success;
        }
        action = reminder->reminderAction();
        if (!action)
            return KPTaskResult::Success;
        if (change(*action)) {
            // The changed action must be handed back before the save. A failed save is logged and
            // does not stop the task, so a forced run can still follow.
            reminder->setReminderAction(action);
            String error;
            if (!reminder->saveReminder(&error))
                Log::write("Unable to save reminder: %@", { error });
        }
    } else {
        // An empty uid skips the lookup and leaves through the null check below.
        RefPtr<KPActionBase> stored = uid.isEmpty() ? nullptr : KPActionDataSource::dataSource()->actionByUID(uid);
        action = dynamic_cast<KPAction*>(stored.get());
        if (!action)
            return KPTaskResult::Success;
        if (change(*action))
            KPRunActionSupport::saveAction(action);
    }
    // Comes after saving and does not depend on whether the flag changed, so a workflow that
    // already had the wanted state is started too.
    if (m_forcePerformWorkflow)
        KPActionPerformer::actionPerformer()->forcePerformActionInBackground(*action);
    return KPTaskResult::Success;
}

String KPTask_ToggleBackgroundWorkflow::descriptionMarkup() const
{
    // Follows the same flag as displayTitle, but as a sentence: "Enables the Background Workflow".
    return format("%@ the Background Workflow", { m_enableWorkflow ? "Enables" : "Disables" });
}
