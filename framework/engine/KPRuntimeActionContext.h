#pragma once

#include "engine/KPActionContext.h"
#include "engine/KPTaskResult.h"
#include "loop/ConditionWait.h"
#include "runtime/WeakPtr.h"
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

class KPFlatWorkflow;

// The context of one run of a workflow: the innermost scope (names without a prefix), whose parent is
// the running action's local context. It also carries the run's bookkeeping: the last task's result,
// the names assigned during the run, the frames of workflow calls, the wait/resume counter and the
// flags that decide whether a suspended run is parked in "Actions/<$uid>.runtimeContext".
//
// The running action is held as an object read by key ("uid", "actionContext") and stored through its
// own record, so that this scope does not depend on the action model. An interactive run knows the
// placeholder that covers the screen it came from and forwards the progress panel operations to it;
// the alert shown while waiting belongs to the performer and is not part of this class yet.
//
// Threads: the variables belong to the run thread (the thread that made the context, until the run
// loop calls adoptByCurrentThread), which reads them without a lock. Writes take the store's lock, and
// so do reads from other threads, so the main thread may look at a running workflow's variables; it
// changes them only while the run waits for it (wait and resume hand the run over). The other fields
// have locks or atomics of their own.
class KPActionPerformerPlaceholder;
class KPActionProgressImpl;

class KPRuntimeActionContext final : public KPActionContext {
    ORVEX_OBJECT(KPRuntimeActionContext, KPActionContext)
public:
    KPRuntimeActionContext();
    explicit KPRuntimeActionContext(Orvex::RefPtr<Orvex::Object> action);
    ~KPRuntimeActionContext() override;
    static Orvex::RefPtr<KPRuntimeActionContext> initWithAction(Orvex::RefPtr<Orvex::Object> action);

    Orvex::RefPtr<Orvex::Object> action() const;
    void setAction(Orvex::RefPtr<Orvex::Object>);
    // 1 interactive, 4 background, 0 when unset.
    int64_t actionPerformType() const;

    // The calling thread becomes the run thread.
    void adoptByCurrentThread();

    // Every name assigned through this context during the run, as written; null before the first. Kept by
    // the run thread: others read it when the run has ended or while it waits.
    Orvex::RefPtr<Orvex::Set> changedVariables() const;
    void addVariables(const Orvex::Dictionary&);
    // Collects the text in "$errors" and writes it to the system log.
    void logError(const Orvex::String& text) override;
    // Whether "$errors" may hold something, so that whoever takes the errors after each task reads the
    // variable only then. Raised by every assignment of the name (logError's among them) and for a new
    // or restored context; lowered by didTakeErrors once "$errors" is read and cleared.
    bool errorsMayBeSet() const { return m_errorsMayBeSet.load(std::memory_order_relaxed); }
    void didTakeErrors() { m_errorsMayBeSet.store(false, std::memory_order_relaxed); }

    KPTaskResult taskResult() const { return m_taskResult.load(); }
    void setTaskResult(KPTaskResult result) { m_taskResult.store(result); }
    Orvex::String failMessage() const;
    void setFailMessage(const Orvex::String&);
    bool finishAction() const { return m_finishAction.load(); }
    void setFinishAction(bool value) { m_finishAction.store(value); }
    bool hibernateAction() const { return m_hibernateAction.load(); }
    void setHibernateAction(bool value) { m_hibernateAction.store(value); }
    bool launchingOrvex() const { return m_launchingOrvex.load(); }
    void setLaunchingOrvex(bool value) { m_launchingOrvex.store(value); }
    Orvex::RefPtr<Orvex::Dictionary> mutedBreakpoints() const;
    void setMutedBreakpoints(Orvex::RefPtr<Orvex::Dictionary>);

    // Workflow calls: a call saves the variables (at most 5 frames per workflow uid), a return restores
    // them exactly as saved.
    bool push(const Orvex::String& workflowUID, const Orvex::String& workflowDisplayName);
    void pop();
    // The saved frames, newest first, as they are now.
    Orvex::RefPtr<Orvex::Array> callStack() const;
    void registerLinkedWorkflow(const Orvex::String& workflowUID, uint64_t index);
    uint64_t linkedWorkflowIndex(const Orvex::String& workflowUID) const;

    // Blocks the run thread until the screen that asked the user calls resume (once per wait).
    void wait();
    void resume();
    // The counter that wait and resume work on, for waits with a bound (Presenter::presentAndWait);
    // cancelling it ends the run's waits.
    Orvex::ConditionWait& condition() { return m_condition; }

    // The screen the run's tasks present over when the run was given none (a screen a task of the run
    // shows for its length, such as the chat); null for none. Any thread.
    Orvex::Value taskParent() const;
    void setTaskParent(const Orvex::Value&);

    // The placeholder of an interactive run while it is up; null for background runs and runs that go
    // without one. The performer owns it; the context does not keep it alive.
    Orvex::RefPtr<KPActionPerformerPlaceholder> placeholder() const;
    void setPlaceholder(KPActionPerformerPlaceholder*);
    // The placeholder's progress panels (main thread); without a placeholder they do nothing and report
    // no panel.
    Orvex::RefPtr<KPActionProgressImpl> addActionProgress();
    void removeActionProgress(const Orvex::RefPtr<KPActionProgressImpl>&);
    Orvex::RefPtr<KPActionProgressImpl> lastActionProgress() const;

    // "$nextTask" and "$currentTaskIndex" live in fields of their own: the run loop writes both at every
    // step, and reading them by name (or assigning them) reaches the same fields. A task, the workflow
    // end task or nothing; a task that is not in the run's flat list ends the run.
    Orvex::Value nextTask() const;
    void setNextTask(Orvex::Value task);
    // The position of the task in progress; a parked run keeps it among its stored variables, where the
    // run that resumes it reads it. `unsetTaskIndex` when unset; the run loop ends at once at any other
    // negative position.
    static constexpr int64_t unsetTaskIndex = std::numeric_limits<int64_t>::min();
    int64_t currentTaskIndex() const;
    void setCurrentTaskIndex(int64_t index);
    // The flat list of the run in progress (null outside the loop), where block ends find the task that
    // follows a structure without flattening the workflow again.
    const KPFlatWorkflow* flatWorkflow() const { return m_flatWorkflow; }
    void setFlatWorkflow(const KPFlatWorkflow* workflow) { m_flatWorkflow = workflow; }

    bool computesVariable(const Orvex::String& name) const override;
    bool mayComputeVariables(ScopeKind) const override;
    uint64_t computedNameSummary(ScopeKind) const override;
    Orvex::Value valueForDynamicVariable(const Orvex::String& name, Orvex::Array& contextStack) const override;
    using KPActionContext::valueForDynamicVariable;
    void setValueForDynamicVariable(const Orvex::String& name, const Orvex::Value& value) override;

    // The run's temporary folder "Temp/<$uid>", made when missing; null when "$uid" is no UUID.
    Orvex::String temporaryFolder() const;
    Orvex::String temporaryFileWithExtension(const Orvex::String& extension) const;

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // Parks the run in its file; a failure is logged only.
    void storeToFile() const;
    using KPActionContext::storeToFile;
    // The parked-run file of a run; null for a uid that is no UUID, since it becomes a file name.
    static Orvex::String runtimeContextFile(const Orvex::String& uid);
    static bool isRuntimeContextFile(const Orvex::String& path);
    static void deleteFile(const Orvex::String& uid);
    // The parked run, or null when its file is missing or unreadable. Its action is linked as the store
    // links the actions it loads (`actionDidLoad`), and takes the stored action's local context when the
    // store still holds the action.
    static Orvex::RefPtr<KPRuntimeActionContext> loadFromFile(const Orvex::String& uid);

    // The serializer restores the running action from the "action" entry of a parked run.
    Orvex::Value storedAction() const { return Orvex::Value(action()); }
    void setStoredAction(Orvex::Value);

protected:
    void didAssignVariable(const Orvex::String&) override;

private:
    Orvex::String runUID() const;

    mutable std::mutex m_runLock;
    Orvex::RefPtr<Orvex::Object> m_action;
    Orvex::WeakPtr<KPActionPerformerPlaceholder> m_placeholder;
    Orvex::ConditionWait m_condition;
    std::atomic<KPTaskResult> m_taskResult { KPTaskResult::Success };
    mutable std::mutex m_taskParentLock;
    Orvex::Value m_taskParent;
    std::atomic<bool> m_hasTaskParent { false };
    std::unordered_set<Orvex::String> m_changedVariables;
    // The two names assigned last: a step that writes its output and "$current" adds nothing new.
    Orvex::String m_lastChangedVariables[2];
    std::unordered_map<Orvex::String, uint64_t> m_linkedWorkflowIndex;
    Orvex::RefPtr<Orvex::Array> m_callStack;
    std::atomic<bool> m_hibernateAction { false };
    std::atomic<bool> m_finishAction { false };
    std::atomic<bool> m_launchingOrvex { false };
    std::atomic<bool> m_errorsMayBeSet { true };
    Orvex::String m_failMessage;
    Orvex::RefPtr<Orvex::Dictionary> m_mutedBreakpoints;
    Orvex::Value m_nextTask;
    std::atomic<int64_t> m_currentTaskIndex { unsetTaskIndex };
    const KPFlatWorkflow* m_flatWorkflow { nullptr };
};
