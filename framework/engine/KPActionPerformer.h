#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "loop/Timer.h"
#include "runtime/Date.h"
#include "runtime/Object.h"
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Dictionary;
class Thread;
class URL;
}

class KPAction;
class KPActionBase;
class KPActionPerformerQueue;
class KPActionPerformerScheduler;
class KPProgressDisplay;
namespace Orvex {
class AlertController;
}
class KPRuntimeActionContext;
class KPTask;

// Run variables that callers of the performer set.
inline constexpr const char* VAR_ACTION_PERFORM_TYPE = "$actionPerformType";
inline constexpr const char* VAR_TIP_NO_PERFORM_ENDED_FEEDBACK = "noPerformEndedFeedback";

// The process's one action performer: whoever wants an action run queues it here. It owns the run
// queue, starts each run on a thread of its own ("orvex.ActionPerformer") and wraps the run loop
// (KPWorkflowRunner) with the start and end of a run: delegates, the launch question, the stored
// action's update, temporary files and parking. Nothing runs until setActive(true); until then queued
// runs wait in the queue (takeQueuedRuns hands them to whoever wants them instead).
class KPActionPerformer final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPActionPerformer, Orvex::Object)
public:
    KPActionPerformer();
    ~KPActionPerformer() override;
    static Orvex::RefPtr<KPActionPerformer> actionPerformer();

    // NO first drops every queued run; then starts or stops the queue's thread, and the scheduler's
    // (but in the action and intents extensions, which run nothing in the background).
    void setActive(bool);
    bool active() const;
    KPActionPerformerQueue& queue() const { return *m_queue; }
    // Made and loaded on first use.
    KPActionPerformerScheduler& scheduler();
    void resumeScheduler();
    void forcePerformActionInBackground(const KPAction&);
    void forcePerformActionInBackground(const KPAction&, Orvex::RefPtr<Orvex::Dictionary> arguments);
    // The action open in the host's editor: the scheduler never runs it.
    Orvex::String editedActionUID() const;
    void setEditedActionUID(const Orvex::String&);
    Orvex::String skipActionUID();
    void setSkipActionUID(const Orvex::String&);

    // Users of the background resources (the location monitor while the host is in the background): the
    // first starts the queue, the last stops it and writes everything out.
    void initResourcesForBackgroundActionPerforming();
    void releaseResourcesForBackgroundActionPerforming();
    void resetResourcesForBackgroundActionPerformingCounter();
    int32_t resourcesForBackgroundActionPerformingCounter() const;

    // The performer's own delegate list; the same object may be added twice.
    void addDelegate(const Orvex::RefPtr<Orvex::Object>&);
    void removeDelegate(const Orvex::Object*);

    // Queues one run of the action with its arguments, parent view controller and delegate (an object
    // adopting KPActionPerformerDelegate, or null); YES when queued, NO when an equal run already waits.
    bool queueAction(const Orvex::RefPtr<Orvex::Object>& action, Orvex::RefPtr<Orvex::Dictionary> arguments,
        const Orvex::RefPtr<Orvex::Object>& parent, const Orvex::RefPtr<Orvex::Object>& delegate);
    // The host support may take the link; otherwise it waits in the queue for the router.
    bool queueActionURL(const Orvex::RefPtr<Orvex::URL>&);
    // Runs the workflow that "orvex-workflow" names, when the action has it, else the action.
    bool queueActionWithCustomWorkflow(const Orvex::RefPtr<Orvex::Object>& action, Orvex::RefPtr<Orvex::Dictionary> arguments,
        const Orvex::RefPtr<Orvex::Object>& parent, const Orvex::RefPtr<Orvex::Object>& delegate);
    // Queues the system action that sets the action's location trigger.
    void setLocationForAction(const KPAction&);
    // Resumes a parked run.
    bool scheduleActionContext(const Orvex::RefPtr<KPRuntimeActionContext>&);

    // The variables a run takes from arguments that came from outside (links, the command line): names
    // that steer the engine itself are dropped.
    static Orvex::RefPtr<Orvex::Dictionary> argumentsFromOutside(const Orvex::Dictionary*);
    static bool isReservedRunVariable(const Orvex::String& name);
    // The run's identity and position: never taken from a run's arguments, whoever queued it.
    static bool isEngineOwnedRunVariable(const Orvex::String& name);

    // Called by the queue's thread: prepares a run of the action and starts its run thread.
    void performAction(const Orvex::RefPtr<Orvex::Object>& action, const Orvex::RefPtr<Orvex::Object>& delegate,
        const Orvex::RefPtr<Orvex::Object>& parent, const Orvex::RefPtr<Orvex::Dictionary>& arguments);
    // Starts the run thread of a prepared or resumed run.
    void performActionInContext(const Orvex::RefPtr<KPRuntimeActionContext>&, const Orvex::RefPtr<Orvex::Object>& delegate,
        const Orvex::RefPtr<Orvex::Object>& parent);
    // A link that the queue hands out, on the main thread. Until the router takes links, the host support
    // may open it; the queue's hand-out flag is cleared either way.
    void performActionForURL(const Orvex::RefPtr<Orvex::URL>&);

    bool performInProgress() const { return m_performInProgress.load(); }
    Orvex::String performingActionUID() const;
    Orvex::String nextContextUID();
    // Stops the run in progress after its current task.
    void cancelPerformingAction();

    // Delegate callbacks: each goes to a snapshot of the delegate list, in order.
    void performStarted(KPRuntimeActionContext*) override;
    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    void performStartedForTask(KPRuntimeActionContext*, KPTask*) override;
    void performEndedForTask(KPRuntimeActionContext*, KPTask*, int64_t result) override;
    bool accessGranted(KPRuntimeActionContext*) override;

    struct QueuedRun {
        Orvex::RefPtr<Orvex::Object> action;
        Orvex::RefPtr<Orvex::Dictionary> arguments;
        Orvex::RefPtr<Orvex::Object> parent;
        Orvex::RefPtr<Orvex::Object> delegate;
    };
    // The runs queued so far, oldest first; the queue is left empty.
    std::vector<QueuedRun> takeQueuedRuns();

    // Links that run an action, which they name by its short identifier, else by its uid. A zero ask
    // flag starts the run without asking.
    static Orvex::String actionLink(const KPActionBase&, const Orvex::String& host, int32_t ask);
    static Orvex::String actionLink(const KPActionBase&, int32_t ask);
    static Orvex::String universalActionLink(const KPActionBase&, int32_t ask);
    static Orvex::String actionLinkXCallback(const KPActionBase&, const Orvex::String& host);
    static Orvex::String actionLinkXCallback(const KPActionBase&);
    // The https base of web links, a deployment setting ($ORVEX_WEB_LINK_BASE); its path ends in "action/".
    static Orvex::String webLinkBase();

    // Links through which another app calls a parked run back, named by the run's "$uid"; null for a uid
    // that is no UUID, since it goes into the link as it is. The resume link
    // "orvex://resumeAction?orvex-session=<uid>":
    static Orvex::String sys_var_resumeAction(const Orvex::String& uid);
    // The x-callback query for the other app: "x-source" = "Orvex", then "x-success", "x-error" and
    // "x-cancel" = the resume link with the hosts "resumeAction", "failAction" and "cancelAction".
    static Orvex::String sys_var_x_callback(const Orvex::String& uid);
    // A link that calls a parked run back: its text, lower-cased and percent-decoded, holds
    // "orvex://resumeaction" anywhere, so an x-callback link whose reply is such a link counts too.
    static bool isResumeActionURL(const Orvex::URL&);

    // The clipboard's content for the action: the values of the first pasteboard type that the action
    // accepts (else that the first task of its main workflow accepts), from every item, each as a data
    // holder of that type; one value alone, several as a list; nil when no type fits.
    static Orvex::Value clipboardDataForAction(const KPAction&);

    // The launch question for actions that came from outside; YES to run. Run thread.
    bool promptToLaunch(KPRuntimeActionContext&);
    // Asks for the accesses the action needs and has not been granted; a denial does not stop the run
    // (the tasks that need them fail). Run thread.
    void checkActionAccessGranted(KPRuntimeActionContext&, KPActionPerformerDelegate* delegate);

    // The guard of background runs (main thread): after 15 s the offer to stop the run, and while it
    // runs a warning when a foreground run waits behind it.
    void startGuardTimer();
    void stopGuardTimer();
    void promptToTerminateBackgroundAction();
    void terminateBackgroundAction(const Orvex::String& uid);
    void startBackgroundWarningTimer();
    void stopBackgroundWarningTimer();
    void showBackgroundWarning();
    void hideBackgroundWarning();
    static constexpr double guardInterval = 15.0;
    static constexpr double backgroundWarningInterval = 1.0;
    Orvex::RefPtr<Orvex::AlertController> terminateBackgroundActionAlertController() const;

    // Before the first task, on the run's own copy of the action: tasks that stand for other tasks are
    // replaced by copies of them (NO, after telling the user, when one cannot be found or includes
    // itself), then the action's other workflows are appended behind a STOP as callable copies.
    bool includeActions(KPRuntimeActionContext&);
    bool linkWorkflows(KPRuntimeActionContext&);
    // A task failed or was cancelled and the run goes on: inside a called copy, the run returns to its
    // caller.
    void maybeEndLinkedWorkflowForTask(KPTask&, KPRuntimeActionContext&);

private:
    class RunClient;
    static KPAction* runActionOf(const KPRuntimeActionContext&);
    void failPreparation(KPRuntimeActionContext&, const KPAction&, const Orvex::String& message);
    void performActionInContextImpl(const Orvex::RefPtr<KPRuntimeActionContext>&, const Orvex::RefPtr<Orvex::Object>& delegate,
        const Orvex::RefPtr<Orvex::Object>& parent);
    void runEnded(KPRuntimeActionContext&, KPActionPerformerDelegate* delegate, int64_t result, KPTask* suspendedTask, bool parked,
        const Orvex::String& logKey, const Orvex::String& displayName);
    void dismissPlaceholder(KPRuntimeActionContext&);
    // The run log (only for actions that keep one): the key is "orvex-root-action-uid" when another
    // action started the run, else the action's uid.
    static Orvex::String logKey(KPRuntimeActionContext&, const KPAction&);
    static void logActionLaunch(KPRuntimeActionContext&, const Orvex::String& key);
    static void logTask(KPTask&, KPRuntimeActionContext&, const Orvex::String& key, bool before);
    static void logTaskFailed(KPTask&, KPRuntimeActionContext&, const Orvex::String& key, const Orvex::String& message);
    static void logActionPerformEnded(KPRuntimeActionContext&, int64_t result, bool parked, const Orvex::String& key,
        const Orvex::String& displayName);
    void performEnded(KPRuntimeActionContext&, KPActionPerformerDelegate* delegate, int64_t result);
    void registerActionUsage(KPRuntimeActionContext&);
    void showProgress(int64_t result, KPRuntimeActionContext&);
    void popupLog(const KPAction&, const Orvex::String& key);
    void removeTemporaryFiles(KPRuntimeActionContext&);
    void saveSuspendedAction(KPRuntimeActionContext&, size_t index);
    void setPerformInProgress(bool);
    void setPerformingTask(KPTask*);
    bool hasScheduler() const;
    std::vector<Orvex::RefPtr<Orvex::Object>> delegateSnapshot() const;
    template<typename Call> void forEachDelegate(KPActionPerformerDelegate* own, Call&&);

    Orvex::RefPtr<KPActionPerformerQueue> m_queue;
    mutable std::mutex m_delegatesLock;
    std::vector<Orvex::RefPtr<Orvex::Object>> m_delegates;
    std::atomic<bool> m_hasDelegates { false };
    std::atomic<bool> m_performInProgress { false };
    std::atomic<int64_t> m_actionPerformType { 0 };
    mutable std::mutex m_schedulerLock;
    Orvex::RefPtr<KPActionPerformerScheduler> m_scheduler;
    Orvex::String m_editedActionUID;
    std::mutex m_resourcesLock;
    int32_t m_resourcesForBackgroundActionPerformingCounter { 0 };
    // Main thread: the guard's timers and question, the feedback display.
    Orvex::Timer m_guardTimer;
    Orvex::Timer m_backgroundWarningTimer;
    Orvex::RefPtr<Orvex::AlertController> m_terminateBackgroundActionAlertController;
    Orvex::RefPtr<KPProgressDisplay> m_progress;
    std::atomic<int32_t> m_contextUID { 0 };
    mutable std::mutex m_runLock;
    Orvex::String m_performingActionUID;
    Orvex::String m_performingActionDisplayName;
    Orvex::RefPtr<KPTask> m_performingTask;
    std::optional<Orvex::Date> m_performStartedDate;
    std::unique_ptr<Orvex::Thread> m_performingThread;
    // Run threads replaced before they were done with their last end steps; joined once finished.
    std::vector<std::unique_ptr<Orvex::Thread>> m_retiredThreads;
};
