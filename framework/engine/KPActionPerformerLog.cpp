// The run log: lines the performer writes into the log of the running action while a run goes on.

#include "engine/KPActionPerformer.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "services/KPLogSupport.h"

using namespace Orvex;

namespace {

constexpr const char* separator = "----------";

String workflowName(const KPAction& action)
{
    // The runtime tasks win when present; the initialization tasks are the fallback, and with
    // neither the name is null.
    RefPtr<KPTasks> workflow = action.runtimeTasks() ? action.runtimeTasks() : action.initializationTasks();
    return workflow ? workflow->expandedDisplayName() : String();
}

} // namespace

// Answers both whether to log and for which action: null means that the context runs something
// other than a KPAction, or that the action's log is switched off. The cast is needed because
// context.action() is not typed as KPAction.
KPAction* KPActionPerformer::loggingAction(KPRuntimeActionContext& context)
{
    auto* action = dynamic_cast<KPAction*>(context.action().get());
    return action && action->enableLog() ? action : nullptr;
}

// An action run inside another one writes under the uid of the root action, so their lines gather
// in one log. Without a root uid the action is its own root.
String KPActionPerformer::logKey(KPRuntimeActionContext& context, const KPAction& action)
{
    String root = context.valueForVariable("orvex-root-action-uid").string();
    return root.isEmpty() ? action.uid() : root;
}

void KPActionPerformer::logActionLaunch(KPRuntimeActionContext& context, const String& key)
{
    auto* action = loggingAction(context);
    if (!action)
        return;
    // The log is started by the run whose own uid is the key. A nested action has a different key
    // and a resumed one continues an earlier log, so both append; starting again would break into
    // lines already kept.
    if (key.equalsIgnoringCase(action->uid()) && !action->resumedAction())
        KPLogSupport::startActionLog(key);
    KPLogSupport::actionLog(key, separator);
    if (action->resumedAction()) {
        KPLogSupport::actionLog(key, format("RESUME [%@] %@", { action->displayName(), workflowName(*action) }));
        return;
    }
    // The suite is shared with other processes: argument names only, never their values.
    StringBuilder arguments;
    if (auto names = context.listVariables()) {
        for (const auto& element : *names) {
            String name = element.string();
            // The input entries, the current-item variable and names without a value are left out,
            // so the line lists just the arguments that were set. Two of them, a and b, appear as
            // "a=***&b=***".
            if (name.isEmpty() || name == "$in" || name == "input" || name == KPVariableNames::shared().current)
                continue;
            if (!context.valueForVariable(name))
                continue;
            if (!arguments.isEmpty())
                arguments.append(u"&");
            arguments.append(name);
            arguments.append(u"=***");
        }
    }
    KPLogSupport::actionLog(key, format("LAUNCH [%@:%@] %@", { action->displayName(), workflowName(*action), arguments.toString() }));
}

// Called around a task, with before telling which side. It does two jobs: it writes the task's log
// text when logging is given, and it takes the collected errors out of the context when takeErrors
// is set. The second happens even with no log to write to, so that old errors do not show up at a
// later step.
void KPActionPerformer::logTask(
    KPTask& task, KPRuntimeActionContext& context, const String& key, bool before, KPAction* logging, bool takeErrors)
{
    const auto& names = KPVariableNames::shared();
    // Read before the macros below are expanded, and only if the context says that errors may be
    // set, which spares the variable lookup on ordinary steps.
    Value collected = takeErrors && context.errorsMayBeSet() ? context.valueForVariable(names.errors) : Value();
    if (logging) {
        String text = before ? task.preLog() : task.postLog();
        if (!text.isEmpty())
            text = context.expandMacro(text, true);
        // Errors belong to the line after the task. They are joined with a comma and a line break,
        // and go below the post-log text if there is one.
        if (!before) {
            if (auto* errors = collected.as<Array>(); errors && !errors->isEmpty()) {
                StringBuilder joined;
                for (const auto& error : *errors) {
                    if (!joined.isEmpty())
                        joined.append(u",\n");
                    joined.append(error.isString() ? error.string() : error.description());
                }
                text = text.isEmpty() ? joined.toString() : text + "\n" + joined.toString();
            }
        }
        // A task with neither log text nor errors leaves no line.
        if (!text.isEmpty())
            KPLogSupport::actionLog(key, format("%@ [%@] %@", { String(before ? "PERFORM >" : "PERFORM <"), task.displayTitle(), text }));
    }
    // Cleared only when set: an assignment at every step would cost the loop a write and a changed name.
    if (collected)
        context.setValueForVariable(names.errors, Value());
    // Tells the context that the errors were dealt with, even when none were found, after the
    // variable itself has been cleared.
    if (takeErrors)
        context.didTakeErrors();
}

// Writes the path of workflows that led to the task, one per line and deeper each time, then the
// failure itself at the last depth.
void KPActionPerformer::logTaskFailed(KPTask& task, KPRuntimeActionContext& context, const String& key, const String& message)
{
    // Only actions that keep a log get failure lines: nothing would ever clear them otherwise.
    if (!loggingAction(context))
        return;
    // Empty, not null: a null text formats as "(null)".
    String indent("");
    if (auto stack = context.callStack(); stack && !stack->isEmpty()) {
        // Counts down without letting the unsigned index wrap: the test reads i and then lowers
        // it, so the body sees count - 1 down to 0. With two entries the names stand at 2 and 4
        // spaces, the current workflow at 6, and the failure line also at 6.
        for (size_t i = stack->count(); i-- > 0;) {
            // The depth grows for entries without a name too, so a blank one shows as a gap in the
            // indentation.
            indent = indent + "  ";
            String name = stack->at(i).valueForKey(KPVariableNames::shared().workflowDisplayName).string();
            if (!name.isEmpty())
                KPLogSupport::actionLog(key, format("%@-> \"%@\"", { indent, name }));
        }
        indent = indent + "  ";
        KPLogSupport::actionLog(key,
            format("%@-> \"%@\"", { indent, context.valueForVariable(KPVariableNames::shared().workflowDisplayName).string() }));
    }
    // With the message "no network" the status reads "FAIL<no network>"; without one it is plain
    // "FAIL".
    String status = message.isEmpty() ? String("FAIL") : format("%@<%@>", { String("FAIL"), message });
    KPLogSupport::actionLog(key, format("%@%@ [%@] %@", { indent, status, task.displayTitle(), String("") }));
}

// Writes the closing lines of a run or of one stretch of it. A parked run is expected back, so its
// log is left open, matching logActionLaunch, which does not start a new one on resume.
void KPActionPerformer::logActionPerformEnded(
    KPRuntimeActionContext& context, KPTaskResult result, bool parked, const String& key, const String& displayName)
{
    auto* action = loggingAction(context);
    if (!action)
        return;
    const char* status = "FINISH";
    // Output is written for finished and suspended runs; failed and cancelled ones skip it.
    bool output = true;
    if (result == KPTaskResult::Failed || result == KPTaskResult::Cancelled) {
        status = result == KPTaskResult::Failed ? "FAIL" : "CANCEL";
        // A suspended result that is not parked falls through both branches and is reported as
        // FINISH.
        output = false;
    } else if (result == KPTaskResult::Suspended && parked) {
        status = "SUSPEND";
    }
    KPLogSupport::actionLog(key, format("%@ [%@]", { String(status), displayName }));
    if (output) {
        StringBuilder lines;
        if (auto entries = action->outputForActionContext(&context)) {
            for (const auto& [name, value] : *entries) {
                if (!lines.isEmpty())
                    lines.append(u"\n");
                lines.append(name.isString() ? name.string() : name.description());
                lines.append(u"=");
                lines.append(value.isString() ? value.string() : value.description());
            }
        }
        if (!lines.isEmpty())
            KPLogSupport::actionLog(key, format("ACTION OUTPUT [%@] %@", { displayName, lines.toString() }));
    }
    KPLogSupport::actionLog(key, separator);
    // Only the action that owns the key closes the log. A nested action ending here would
    // otherwise close it while the root action still runs.
    if (key.equalsIgnoringCase(action->uid()) && !parked)
        KPLogSupport::endActionLog(key);
}
