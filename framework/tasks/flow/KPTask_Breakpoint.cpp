/*
 * Pauses a run at this task, shows a message or the run inspector, and goes on or cancels by the
 * answer given. perform first sorts out the cases that pass without stopping, then `stop` shows
 * the alert when there is a message, and `inspect` shows the data. The run thread waits in
 * Presenter::presentAndWait while handlers store the answer as the context's task result and call
 * `done`, so the result must be stored before `done`. Muting is kept in the run's own table, keyed
 * by task instance, and makes checkCondition fail for the rest of that run unless it is switched
 * off again.
 */
#include "tasks/flow/KPTask_Breakpoint.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "tasks/flow/KPTask_Loop.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIViewControllerExtended.h"
#include "viewers/KPInspectViewController.h"
#include <atomic>

using namespace Orvex;

namespace {

// How long "Mute and Resume" in the inspector leaves its answer on screen before the run goes on.
constexpr RunLoop::Seconds muteDelay { 1.1 };

// Answers of the inspector for one inspection: each sets the task result and ends the wait, once.
class BreakpointInspection final : public KPInspectViewControllerDelegate {
public:
    BreakpointInspection(RefPtr<KPTask_Breakpoint> task, RefPtr<KPRuntimeActionContext> context, Presenter::Done done)
        : m_task(std::move(task))
        , m_context(std::move(context))
        , m_done(std::move(done))
    {
    }

    void inspectViewControllerResume() override { finish(KPTaskResult::Success); }
    void inspectViewControllerCancel() override { finish(KPTaskResult::Cancelled); }
    // Every toggle moves the one pending resume: two toggles resume once, 1.1 s after the last.
    void inspectViewControllerMuteBreakpoint(bool mute) override
    {
        m_task->setMuted(mute);
        // Toggles at 0 s and 0.5 s get generations 1 and 2. At 1.1 s the first block finds 2 and
        // does nothing; at 1.6 s the second one matches and resumes.
        uint64_t generation = ++m_muteGeneration;
        // The block uses `this` directly, so `keep` must hold the inspection alive until the delay
        // is over, even if the inspector has let go of it.
        RunLoop::main().postAfter(muteDelay, [this, generation, keep = m_self.lock()] {
            if (generation == m_muteGeneration)
                finish(KPTaskResult::Success);
        });
    }
    bool inspectViewControllerCanMuteBreakpoint() override { return m_task->canMute(); }
    void setSelf(const std::shared_ptr<BreakpointInspection>& self) { m_self = self; }

private:
    void finish(KPTaskResult result)
    {
        // The first answer wins: after Resume or Cancel during the mute delay, the delayed resume
        // finds the flag set and leaves the result alone.
        if (m_finished.exchange(true))
            return;
        // Stored before the wait ends, because the run thread reads the result as soon as it
        // wakes.
        m_context->setTaskResult(result);
        m_done();
    }

    RefPtr<KPTask_Breakpoint> m_task;
    RefPtr<KPRuntimeActionContext> m_context;
    Presenter::Done m_done;
    // Weak, because a strong reference to itself would keep the inspection alive forever.
    std::weak_ptr<BreakpointInspection> m_self;
    std::atomic<bool> m_finished { false };
    uint64_t m_muteGeneration { 0 };
};

// An alert without a presenting screen did not get shown, and null reports that to the presenter
// in place of a screen nobody can answer.
RefPtr<ViewController> presentedOrNull(const RefPtr<AlertController>& alert)
{
    return alert && alert->presentingViewController() ? RefPtr<ViewController>(alert) : nullptr;
}

} // namespace

ORVEX_DEFINE_CLASS(KPTask_Breakpoint,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Breakpoint", .taskFunctionName = "breakpoint", .isVoidTaskFunction = true });
    table.field<&KPTask_Breakpoint::m_expression>("expression").expanded();
    table.field<&KPTask_Breakpoint::m_message>("message").expanded();
    table.field<&KPTask_Breakpoint::m_inspectType>("inspectType");
    table.field<&KPTask_Breakpoint::m_muteIfNoData>("muteIfNoData");
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.redescribe(KPPropertyRecipe("localInVariable", "Inspect", KPEditors::variable("variable", 7)));
    table.inGroup(1);
    table.describe(KPPropertyRecipe("inspectType", "Inspect as", KPEditors::options<&KPTask_Breakpoint::inspectTypeTable>(1)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("muteIfNoData", "Mute If No Data to Inspect", KPEditors::boolean()).ofClass("NSNumber"));
    table.group();
    table.describe(KPPropertyRecipe("message", "Message", KPEditors::note("text", 2)));
    table.describe(KPPropertyRecipe("preLog", "Log", KPEditors::note("text", 2), KPPropertyRecipe::Advanced).ofClass("NSString"));
    table.group();
    table.describe(KPPropertyRecipe("disabled", "Disabled", KPEditors::boolean(), KPPropertyRecipe::Advanced).ofClass("NSNumber").withDefault(false));
    table.describe(KPPropertyRecipe("expression", "Condition", KPEditors::note("text", 1), KPPropertyRecipe::Advanced)))

const KPOptionTable& KPTask_Breakpoint::inspectTypeTable()
{
    // Built on first use and kept for the life of the process, so the reference handed out stays
    // valid.
    static const KPOptionTable table {
        { int64_t(Auto), "Auto" },
        { int64_t(Photos), "Photos" },
        { int64_t(Text), "Text" },
        { int64_t(JSon), "JSon" },
    };
    return table;
}

bool KPTask_Breakpoint::canMute() const
{
    // A loop at any depth above will do, since inside one the same breakpoint can be reached again
    // in the same run.
    for (RefPtr<KPTask> ancestor = parentTask(); ancestor; ancestor = ancestor->parentTask()) {
        if (dynamic_cast<KPTask_Loop*>(ancestor.get()))
            return true;
    }
    return false;
}

String KPTask_Breakpoint::mutedKey() const
{
    // The instance, not its contents: copies of one breakpoint are muted apart.
    return String::number(int64_t(reinterpret_cast<uintptr_t>(this)));
}

bool KPTask_Breakpoint::muted(KPActionContext& context) const
{
    auto* run = dynamic_cast<KPRuntimeActionContext*>(&context);
    // A context that is not a run, or a run without a table, counts as not muted.
    RefPtr<Dictionary> entries = run ? run->mutedBreakpoints() : nullptr;
    return entries && entries->get(mutedKey()).boolValue();
}

void KPTask_Breakpoint::setMuted(bool value)
{
    // Without a current run there is nowhere to record the flag, and the call has no effect.
    if (RefPtr<KPRuntimeActionContext> run = runtimeContext()) {
        if (RefPtr<Dictionary> entries = run->mutedBreakpoints())
            entries->set(mutedKey(), Value(value));
    }
}

bool KPTask_Breakpoint::checkCondition(KPActionContext& context, String* error)
{
    // The inherited check comes first, so the mute table is looked at only when that check holds.
    return KPTask::checkCondition(context, error) && !muted(context);
}

KPTaskResult KPTask_Breakpoint::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    // Resume in the alert stores no result of its own, so this value is what it returns. A
    // Cancelled left over from earlier would otherwise turn Resume into a cancel.
    run->setTaskResult(KPTaskResult::Success);
    auto* owner = dynamic_cast<KPAction*>(run->action().get());
    auto support = KPOrvexSupport::orvexSupport();
    // Muted actions and widgets pass before the condition is evaluated, so an error in the
    // condition is not reported there.
    if ((owner && owner->muteBreakpoints()) || (support && support->projectType() == KPProjectTypeWidget))
        return KPTaskResult::Success;
    // Nobody could answer: the run goes on as it does in the widget.
    if (!canShowMessage() || !Presenter::current()->canPresent()) {
        Log::write("Breakpoint '%@' passed: nothing can show it here", { displayTitle() });
        return KPTaskResult::Success;
    }
    if (!m_expression.isEmpty()) {
        String error;
        bool holds = KPTask::checkCondition(m_expression, *run, &error);
        // An error is told apart from a false condition by a non-null string; it is reported, and
        // the run still goes on without stopping.
        if (!error.isNull()) {
            onConditionError(error);
            return KPTaskResult::Success;
        }
        if (!holds)
            return KPTaskResult::Success;
    }
    stop(*run, parent);
    return run->taskResult() == KPTaskResult::Cancelled ? KPTaskResult::Cancelled : KPTaskResult::Success;
}

void KPTask_Breakpoint::stop(KPRuntimeActionContext& run, const Value&)
{
    String message = run.expandMacro(m_message, true);
    // The test is on the expanded text, so a message whose macros yield nothing also goes straight
    // to the inspector.
    if (message.isEmpty()) {
        inspect(run);
        return;
    }
    // The handlers outlive this scope's plain references, so they capture counted ones to the run
    // and the task.
    RefPtr<KPRuntimeActionContext> context(&run);
    RefPtr<KPTask_Breakpoint> self(this);
    // Shared and atomic because the alert's handler sets it and the run thread reads it after the
    // wait.
    auto inspectAfter = std::make_shared<std::atomic<bool>>(false);
    String title = displayTitle();
    bool mutable_ = canMute();
    Presenter::presentAndWait(run.condition(), [=](Presenter::Done done) -> RefPtr<ViewController> {
        auto alert = AlertController::create(title, message);
        alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel, [context, done](AlertAction&) {
            // The cancel is stored first; perform reads it back after the wait and returns it.
            context->setTaskResult(KPTaskResult::Cancelled);
            done();
        }));
        alert->addAction(AlertAction::create("Inspect", AlertAction::Style::Default, [inspectAfter, done](AlertAction&) {
            *inspectAfter = true;
            done();
        }));
        alert->addAction(AlertAction::create("Resume", AlertAction::Style::Default, [done](AlertAction&) { done(); }));
        if (mutable_) {
            alert->addAction(AlertAction::create("Mute and Resume", AlertAction::Style::Default, [self, done](AlertAction&) {
                self->setMuted(true);
                done();
            }));
        }
        // With no screen to present on, the alert is not shown and presentedOrNull answers null.
        if (RefPtr<ViewController> top = UIAlertControllerExtended::presentedViewController())
            UIViewControllerExtended::presentViewController(*top, alert);
        return presentedOrNull(alert);
    });
    // The inspector opens once the alert's wait is over, because it starts a wait of its own on
    // the same run condition.
    if (*inspectAfter)
        inspect(run);
}

void KPTask_Breakpoint::inspect(KPRuntimeActionContext& run)
{
    auto inspector = KPInspectViewController::inspector();
    RefPtr<Array> data = inspector->prepareInspectData(run, localInVariable(), false);
    String variables = inVariableTitle();
    if (!data || data->count() == 0) {
        // The result set in perform is still Success here, so the run goes on without a word.
        if (m_muteIfNoData)
            return;
        RefPtr<KPRuntimeActionContext> context(&run);
        String title = displayTitle();
        String text = format("'%@' contains no data to inspect.", { variables });
        Presenter::presentAndWait(run.condition(), [=](Presenter::Done done) -> RefPtr<ViewController> {
            auto alert = AlertController::create(title, text);
            alert->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel, [context, done](AlertAction&) {
                context->setTaskResult(KPTaskResult::Cancelled);
                done();
            }));
            alert->addAction(AlertAction::create("OK", AlertAction::Style::Default, [context, done](AlertAction&) {
                context->setTaskResult(KPTaskResult::Success);
                done();
            }));
            if (RefPtr<ViewController> top = UIAlertControllerExtended::presentedViewController())
                UIViewControllerExtended::presentViewController(*top, alert);
            return presentedOrNull(alert);
        });
        return;
    }
    // A comma means several variables, and their names are added after a bar: title "Check" with
    // "a,b" gives "Check|a,b", while "a" alone gives "Check".
    String title = variables.contains(",") ? format("%@|%@", { displayTitle(), variables }) : displayTitle();
    RefPtr<KPRuntimeActionContext> context(&run);
    RefPtr<KPTask_Breakpoint> self(this);
    int64_t type = m_inspectType;
    auto outcome = Presenter::presentAndWait(run.condition(), [=](Presenter::Done done) -> RefPtr<ViewController> {
        auto delegate = std::make_shared<BreakpointInspection>(self, context, done);
        // Must follow creation at once: the mute delay takes its strong reference from here, and
        // without it nothing would hold the inspection until the block runs.
        delegate->setSelf(delegate);
        return inspector->present(context, *data, type, title, delegate);
    });
    // No answer was given in this case, so the result stays as it was and the run continues after
    // the log entry.
    if (outcome == Presenter::Outcome::CannotPresent)
        Log::write("Breakpoint '%@': the run inspector cannot be shown here", { displayTitle() });
}
