// KPTask: the messages and questions a task shows while its run waits, and the access check.

#include "engine/KPTask.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

namespace {

String messageAlertTitle(const String& title)
{
    return title.isEmpty() ? String("Error") : title;
}

// Presents the alert that `make` builds on the main loop and answers it for presentAndWait: null when
// nothing was presented.
RefPtr<ViewController> presentedAlert(RefPtr<AlertController> alert)
{
    // An alert that is not on screen can never be tapped, so handing it back would leave the run
    // waiting for an answer that cannot come.
    if (!alert || !alert->presentingViewController())
        return nullptr;
    return alert;
}

// Prefers the action of the running context and falls back to the task's own. The returned pointer
// is not owning: keepAlive holds the object, so it must live as long as the pointer is used.
KPAction* messageOwningAction(const KPTask& task, const RefPtr<KPRuntimeActionContext>& context, RefPtr<Object>& keepAlive)
{
    keepAlive = context ? context->action() : nullptr;
    if (!keepAlive)
        keepAlive = task.action();
    return keepAlive ? dynamic_cast<KPAction*>(keepAlive.get()) : nullptr;
}

} // namespace

// Tells whether this run may put up an alert. The methods that wait or resume ask it first and
// write to a log when it says no.
bool KPTask::canShowMessage() const
{
    if (m_runtimeContext && m_runtimeContext->actionPerformType() == 4)
        return false;
    RefPtr<KPTasks> root = KPTasks::rootTasksForTask(*this);
    return !(root && root->tasksType() == 128);
}

// Neither asks canShowMessage() nor holds up the run; the completion is called when the alert is
// answered.
void KPTask::showMessageWithTitle(const String& title, const String& message, std::function<void()> completion)
{
    UIAlertControllerExtended::showWithTitle(messageAlertTitle(title), message, [completion = std::move(completion)](AlertController&, int32_t) {
        if (completion)
            completion();
    });
}

void KPTask::showMessageWithTitleAndWait(const String& title, const String& message)
{
    // The local reference keeps the context, and the condition waited on, alive for the whole wait
    // even if the task lets go of it.
    RefPtr<KPRuntimeActionContext> context = m_runtimeContext;
    if (!context || !canShowMessage()) {
        logMessage(message, title);
        return;
    }
    // The run waits on the context's condition until the alert's handler calls done().
    auto outcome = Presenter::presentAndWait(context->condition(), [title = messageAlertTitle(title), message](Presenter::Done done) {
        return presentedAlert(UIAlertControllerExtended::showWithTitle(title, message, [done](AlertController&, int32_t) { done(); }));
    });
    // The alert could not be shown, so the text goes to the log and is not lost.
    if (outcome == Presenter::Outcome::CannotPresent)
        logMessage(message, title);
}

// Returns without waiting; the run goes on when the user dismisses the alert. Each path resumes
// the context once: through the alert's handler, or directly after logging.
void KPTask::showMessageWithTitleAndResume(const String& title, const String& message)
{
    RefPtr<KPRuntimeActionContext> context = m_runtimeContext;
    if (canShowMessage()) {
        auto alert = UIAlertControllerExtended::showWithTitle(messageAlertTitle(title), message, [context](AlertController&, int32_t) {
            if (context)
                context->resume();
        });
        // With the alert on screen its handler will resume the run, so resuming below as well
        // would do it twice.
        if (alert && alert->presentingViewController())
            return;
    }
    logMessage(message, title);
    if (context)
        context->resume();
}

void KPTask::showQuestionWithTitle(const String& title, const String& message, QuestionCompletion completion)
{
    UIAlertControllerExtended::showQuestionWithTitle(title, message, [completion = std::move(completion)](AlertController&, int32_t option) {
        if (completion)
            completion(option);
    }, UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
}

// Returns true only when the question was answered. On false the caller should go on as if no
// choice had been made.
bool KPTask::showQuestionWithTitleAndWait(const String& title, const String& message, QuestionCompletion completion)
{
    RefPtr<KPRuntimeActionContext> context = m_runtimeContext;
    // Starting from this outcome sends a run without a context, or one that may not show alerts,
    // straight to the log line below.
    Presenter::Outcome outcome = Presenter::Outcome::CannotPresent;
    if (context && canShowMessage()) {
        outcome = Presenter::presentAndWait(context->condition(), [title, message, completion](Presenter::Done done) {
            return presentedAlert(UIAlertControllerExtended::showQuestionWithTitle(title, message,
                [completion, done](AlertController&, int32_t option) {
                    // The completion runs before done() releases the waiting run, so what it
                    // stores is ready when the caller continues; openURL's store question depends
                    // on this order.
                    if (completion)
                        completion(option);
                    done();
                },
                UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo));
        });
    }
    if (outcome == Presenter::Outcome::Done)
        return true;
    Log::write("Question '%@' of task '%@' could not be asked: %@", { title, displayTitle(), message });
    return false;
}

// Adds a line to m_postLog, after a line break if there is text already, and only when the owning
// action has logging enabled. Null title and message are written as empty text.
void KPTask::logMessage(const String& message, const String& title)
{
    RefPtr<Object> keepAlive;
    KPAction* action = messageOwningAction(*this, m_runtimeContext, keepAlive);
    if (!action || !action->enableLog())
        return;
    String line = format("MESSAGE('%@'|'%@)'", { title.isNull() ? String::empty() : title, message.isNull() ? String::empty() : message });
    m_postLog = m_postLog.isEmpty() ? line : format("%@\n%@", { m_postLog, line });
}

void KPTask::showMandatoryMessageAndWait()
{
    // The fail message is set before the alert, so the context already has it while the run is
    // waiting.
    if (m_runtimeContext)
        m_runtimeContext->setFailMessage(mandatoryMessage());
    showMessageWithTitleAndWait(displayTitle(), mandatoryMessage());
}

void KPTask::showMandatoryMessageAndResume()
{
    if (m_runtimeContext)
        m_runtimeContext->setFailMessage(mandatoryMessage());
    showMessageWithTitleAndResume(displayTitle(), mandatoryMessage());
}

void KPTask::onConditionError(const String& error)
{
    showMessageWithTitleAndWait(displayTitle(), format("Unable to evaluate condition: %@", { error }));
}

// Adds this task's missing kinds to a list the caller can pass from task to task. The result
// speaks for the whole list: with A and B required, A granted and C already listed, the list
// becomes C, B and the result is false.
bool KPTask::checkAccessGranted(Array& missing) const
{
    RefPtr<Set> required = accessRequired();
    if (!required)
        return missing.isEmpty();
    RefPtr<Object> keepAlive;
    KPAction* action = messageOwningAction(*this, m_runtimeContext, keepAlive);
    RefPtr<Array> granted = action ? action->accessGranted() : nullptr;
    for (const auto& kind : *required) {
        // Without an owning action nothing counts as granted, so all required kinds are missing. A
        // kind already listed is not added twice.
        bool isGranted = granted && std::any_of(granted->begin(), granted->end(), [&](const Value& each) { return each.isEqual(kind); });
        if (!isGranted && !std::any_of(missing.begin(), missing.end(), [&](const Value& each) { return each.isEqual(kind); }))
            missing.append(kind);
    }
    return missing.isEmpty();
}
