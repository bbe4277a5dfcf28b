// What a run asks before its tasks (the accesses) and gives back after them (usage, feedback, the log
// pop-up), and the entry points that queue a workflow of an action.

#include "engine/KPActionPerformer.h"

#include "engine/KPProgressDisplay.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPFavoritesProvider.h"
#include "model/KPInitializationAction.h"
#include "model/KPRuntimeAction.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "services/KPFeedbackSupport.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

namespace {

constexpr int64_t feedbackSuccess = 4;
constexpr int64_t feedbackFailure = 3;

// Without a support object the process counts as the app, so the widget and intents exceptions
// below do not apply and alerts and progress stay enabled.
int64_t projectTypeNow()
{
    auto support = KPOrvexSupport::orvexSupport();
    return support ? support->projectType() : KPProjectTypeApp;
}

// The separator goes in only once some text is there, so two accesses give "first\nsecond" with no
// newline at either end, and an empty array gives an empty string.
String joinedAccessNames(const Array& missing)
{
    String names;
    for (const auto& access : missing) {
        if (!names.isEmpty())
            names = names + "\n";
        names = names + KPAction::accessNameForObject(access);
    }
    return names;
}

} // namespace

// Holds up the run until the person answers the alert. Nothing is returned: the outcome is
// whatever grant has been put on the run's own action by the time the wait ends, so this has to
// come before the tasks that need an access.
void KPActionPerformer::checkActionAccessGranted(KPRuntimeActionContext& context, KPActionPerformerDelegate* delegate)
{
    auto* action = runActionOf(context);
    if (!action)
        return;
    auto missing = Array::create();
    // The check also fills the array with the accesses that are lacking, which become the lines of
    // the message.
    if (action->checkAccessGranted(*missing))
        return;
    int64_t type = projectTypeNow();
    // In these cases no question is asked and the run goes on with the accesses still missing.
    if (type == KPProjectTypeWidget || type == KPProjectTypeIntentsExtension || context.actionPerformType() == 4)
        return;
    String title = action->displayName();
    String message = format("The action requires access for the following services:\n%@", { joinedAccessNames(*missing) });
    // The button handlers can outlive this call when the wait is given up, so they hold their own
    // references to the action and the context instead of the caller's.
    RefPtr<KPAction> runAction(action);
    RefPtr<KPRuntimeActionContext> run(&context);
    // Nobody to answer: nothing is granted, and the tasks that need an access fail. Copies: a cancelled
    // run stops waiting while the main loop may be showing the alert.
    Presenter::presentAndWait(context.condition(), [title, message, runAction, run, delegate](Presenter::Done done) -> RefPtr<ViewController> {
        auto alert = AlertController::create(title, message, AlertController::Style::Alert);
        // Deny only ends the wait; the action keeps the grants it had.
        alert->addAction(AlertAction::create("Deny", AlertAction::Style::Default, [done](AlertAction&) { done(); }));
        alert->addAction(AlertAction::create("Grant", AlertAction::Style::Default, [done, runAction, run, delegate](AlertAction&) {
            auto granted = Array::create();
            // The grant covers everything the action requires, not just the missing accesses named
            // in the message.
            RefPtr<Set> required = runAction->accessRequired();
            for (const auto& access : *required)
                granted->append(access);
            // The run's own action gets the grant first, because the tasks about to resume work
            // with that object and not with the stored one.
            runAction->setAccessGranted(granted);
            // A delegate that declines keeps the grant to this run.
            if (!delegate || delegate->accessGranted(run.get())) {
                // The stored action gets a copy of the array, so the run and the store do not
                // share one mutable list.
                KPActionDataSource::dataSource()->updateActionWithUID(runAction->uid(), [&](KPAction& stored) {
                    stored.setAccessGranted(granted->copy());
                });
            }
            // Comes last, since it releases the waiting run: by then the grant has to be on the
            // action.
            done();
        }));
        RefPtr<ViewController> top = UIAlertControllerExtended::presentedViewController();
        if (!top)
            return nullptr;
        UIViewControllerExtended::presentViewController(*top, alert);
        // A presenting controller is there only if the presentation was accepted. Otherwise null
        // is returned, as when there is no controller to present on, so the run does not wait for
        // an alert nobody sees.
        return alert->presentingViewController() ? RefPtr<ViewController>(alert) : nullptr;
    });
}

// Counts a run towards the usage of its action. Initialization and runtime actions are left out,
// and so are runs that opt out by variable or end badly while failed runs are not to be counted.
void KPActionPerformer::registerActionUsage(KPRuntimeActionContext& context)
{
    auto* action = runActionOf(context);
    if (!action || action->isKindOf(KPInitializationAction::staticClass()) || action->isKindOf(KPRuntimeAction::staticClass()))
        return;
    // Only a boolean false opts out. A variable that is unset or holds another type leaves the run
    // counted.
    Value track = context.valueForVariable("$trackUsage");
    if (track.isBoolean() && !track.boolValue())
        return;
    // Success and StoppedAsSuccess count unconditionally; any other result, such as Failed or
    // Cancelled, counts only when the setting asks for it.
    KPTaskResult last = context.taskResult();
    if (last != KPTaskResult::Success && last != KPTaskResult::StoppedAsSuccess
        && !KPSettings::getInstance().countFailedActions())
        return;
    KPFavoritesProvider::favorites()->registerActionUsage(*action);
}

// Gives the closing feedback of a run. The work is posted to the main loop, so the caller does not
// wait for it, and the display is made there on first use and then kept for later runs.
void KPActionPerformer::showProgress(KPTaskResult result, KPRuntimeActionContext& context)
{
    if (result == KPTaskResult::Cancelled || projectTypeNow() == KPProjectTypeWidget || context.actionPerformType() == 4)
        return;
    RefPtr<KPActionPerformer> protector(this);
    RunLoop::main().post([protector, result] {
        if (!protector->m_progress)
            protector->m_progress = KPProgressDisplay::create();
        auto& display = protector->m_progress;
        if (!display)
            return;
        // A suspended run is presented like a successful one. Cancelled has already returned
        // above, so the last branch takes the remaining results, such as StoppedAsSuccess, and
        // hides the display without feedback.
        if (result == KPTaskResult::Success || result == KPTaskResult::Suspended) {
            KPFeedbackSupport::feedback(feedbackSuccess);
            display->show();
            display->done();
        } else if (result == KPTaskResult::Failed) {
            KPFeedbackSupport::feedback(feedbackFailure);
            display->show();
            display->failed();
        } else {
            display->hide();
        }
    });
}

// Checks once on the calling thread, to avoid posting for nothing, and again on the main loop,
// where the setting or the action may have changed in the meantime.
void KPActionPerformer::popupLog(const KPAction& action, const String& key)
{
    if (!action.enableLog() || !KPSettings::getInstance().popupLogAfterActionLaunch(key))
        return;
    RunLoop::main().post([key] {
        if (!KPSettings::getInstance().popupLogAfterActionLaunch(key))
            return;
        // The action is looked up again by its key because the block runs later, when the
        // reference passed in may no longer be valid. An action deleted since then, or with its
        // log switched off, shows nothing.
        RefPtr<KPActionBase> stored = KPActionDataSource::dataSource()->actionByUID(key);
        auto* logging = dynamic_cast<KPAction*>(stored.get());
        auto support = KPOrvexSupport::orvexSupport();
        if (logging && logging->enableLog() && support)
            support->showLogForAction(stored);
    });
}

// The "orvex-workflow" argument picks a workflow of the action by its UID. If the argument is
// absent, empty or not a string, or matches no workflow, the call turns into a plain queueAction
// with the same arguments and returns its result.
bool KPActionPerformer::queueActionWithCustomWorkflow(
    const RefPtr<Object>& action, RefPtr<Dictionary> arguments, const RefPtr<Object>& parent, const RefPtr<Object>& delegate)
{
    auto* given = dynamic_cast<KPAction*>(action.get());
    Value uid = arguments ? arguments->get("orvex-workflow") : Value();
    RefPtr<KPTasks> workflow = given && uid.isString() && !uid.string().isEmpty() ? given->workflowByUID(uid.string()) : nullptr;
    if (!workflow)
        return queueAction(action, std::move(arguments), parent, delegate);
    given->performTasks(workflow, false, parent, delegate, std::move(arguments), false);
    return true;
}

// Hands the job to a system action, which receives the UID of the given action as its current
// value. If that system action cannot be loaded, nothing is queued.
void KPActionPerformer::setLocationForAction(const KPAction& action)
{
    auto setter = KPActionDataSource::dataSource()->loadSystemAction("actionSetLocation.action");
    if (!setter)
        return;
    queueAction(setter, Dictionary::create({ { String(KPVariableNames::shared().current), Value(action.uid()) } }), nullptr, nullptr);
}
