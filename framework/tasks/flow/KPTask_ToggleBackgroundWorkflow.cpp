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
    table.field<&KPTask_ToggleBackgroundWorkflow::m_enableWorkflow>("enableWorkflow").setter<&KPTask_ToggleBackgroundWorkflow::setEnableWorkflow>();
    table.field<&KPTask_ToggleBackgroundWorkflow::m_forcePerformWorkflow>("forcePerformWorkflow").setter<&KPTask_ToggleBackgroundWorkflow::setForcePerformWorkflow>();
    table.hide({ "localInVariable", "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" });
    table.group();
    table.describe(KPPropertyRecipe("enableWorkflow", "Enable Background Workflow", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("forcePerformWorkflow", "Force Perform Background Workflow", KPEditors::boolean()).ofClass("NSNumber")))

void KPTask_ToggleBackgroundWorkflow::setEnableWorkflow(bool value)
{
    m_enableWorkflow = value;
    fieldDidChange(0);
}

void KPTask_ToggleBackgroundWorkflow::setForcePerformWorkflow(bool value)
{
    m_forcePerformWorkflow = value;
    fieldDidChange(0);
}

String KPTask_ToggleBackgroundWorkflow::displayTitle() const
{
    return format("%@ Background Workflow", { m_enableWorkflow ? "Enable" : "Disable" });
}

String KPTask_ToggleBackgroundWorkflow::dslStatementComment() const
{
    return title().isEmpty() ? String() : KPTask::dslStatementComment(title());
}

int32_t KPTask_ToggleBackgroundWorkflow::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return 0;
    RefPtr<Object> holder;
    if (KPRunActionSupport::actionEditor(*run, holder)) {
        bool enable = m_enableWorkflow;
        RunLoop::main().post([holder, enable] {
            if (auto* editor = dynamic_cast<KPActionEditorContext*>(holder.get()))
                editor->changeBackgroundWorkflowEnabled(enable);
        });
        return 0;
    }
    String uid = KPRunActionSupport::runActionUID(*run);
    RefPtr<KPAction> action;
    // A change is needed when the workflow's "disabled" still equals the wanted "enabled".
    auto change = [this](KPAction& target) {
        RefPtr<KPTasks> background = target.backgroundWorkflow();
        if (!background || background->disabled() != m_enableWorkflow)
            return false;
        background->setDisabled(!m_enableWorkflow);
        return true;
    };
    if (uid.startsWith("reminder:")) {
        Value reminderValue = run->valueForVariable("reminder");
        auto* reminder = dynamic_cast<KPReminderActionOwner*>(reminderValue.object());
        if (!reminder) {
            auto* running = dynamic_cast<KPAction*>(run->action().get());
            Log::write("No reminder for reminder action: %@", { running ? running->displayName() : uid });
            return 0;
        }
        action = reminder->reminderAction();
        if (!action)
            return 0;
        if (change(*action)) {
            reminder->setReminderAction(action);
            String error;
            if (!reminder->saveReminder(&error))
                Log::write("Unable to save reminder: %@", { error });
        }
    } else {
        RefPtr<KPActionBase> stored = uid.isEmpty() ? nullptr : KPActionDataSource::dataSource()->actionByUID(uid);
        action = dynamic_cast<KPAction*>(stored.get());
        if (!action)
            return 0;
        if (change(*action))
            KPRunActionSupport::saveAction(action);
    }
    if (m_forcePerformWorkflow)
        KPActionPerformer::actionPerformer()->forcePerformActionInBackground(*action);
    return 0;
}

RefPtr<AttributedString> KPTask_ToggleBackgroundWorkflow::attributedDescription()
{
    return attributedDescriptionForString(format("%@ the Background Workflow", { m_enableWorkflow ? "Enables" : "Disables" }));
}
