#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPTaskResult.h"
#include "loop/Timer.h"
#include "runtime/Date.h"
#include "runtime/Object.h"
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Array;
class ClassInfo;
class Date;
class Dictionary;
class Thread;
class URL;
}

class KPAction;
class KPActionBase;
class KPActionContext;
class KPActionPerformerQueue;
class KPActionPerformerRunThread;
class KPActionPerformerScheduler;
class KPProgressDisplay;
namespace Orvex {
class AlertController;
}
class KPRuntimeActionContext;
class KPSharedData;
class KPTask;

// Run variables that callers of the performer set.
inline constexpr const char* VAR_ACTION_PERFORM_TYPE = "$actionPerformType";
inline constexpr const char* VAR_TIP_NO_PERFORM_ENDED_FEEDBACK = "noPerformEndedFeedback";
// Set by a Launch Action that parks its run to wait for the launched action: the names of the outputs it
// takes back (a list). The resume of that run reads it and takes it away; only the engine sets it.
inline constexpr const char* VAR_LAUNCH_ACTION_OUTPUTS = "$launchActionOutputs";
// The perform types' bits together: 1 interactive, 4 background and 8, which the engine gives no meaning
// of its own (it compares a run's type only with 4).
inline constexpr int64_t KPActionPerformTypeAll = 13;

// The process's one action performer: whoever wants an action run queues it here. It owns the run
// queue, starts each run on its run thread ("orvex.ActionPerformer", kept between runs) and wraps the run loop
// (KPWorkflowRunner) with the start and end of a run: delegates, the launch question, the stored
// action's update, temporary files and parking. Nothing runs until setActive(true); until then queued
// runs wait in the queue (takeQueuedRuns hands them to whoever wants them instead).
class KPActionPerformer final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPActionPerformer, Orvex::Object)
public:
    KPActionPerformer();
    ~KPActionPerformer() override;
    // The process's performer. It is never destroyed: at exit it stops as destroying it would (nothing
    // queued is handed out, the scheduler stops, the runs under way are cancelled and end), and its
    // threads stay, waiting, until the process is gone. A thread that ends while memory it allocated is in
    // use makes the allocator give up its segments, which costs more than a short command's own work.
    static Orvex::RefPtr<KPActionPerformer> actionPerformer();
    // What destroying the performer stops, without ending its threads.
    void stop();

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
    // that steer the engine itself are dropped, and so are names of the action's, family's or system's
    // scope ("a:x", "s:x"), which outlive the run (with a log line). Where the arguments come through a
    // door that is no link the router reads (a voice intent's query, values put into a link that is
    // rebuilt), the link's own keys are dropped too (isLinkKey).
    enum class LinkKeys : uint8_t { Taken, Refused };
    static Orvex::RefPtr<Orvex::Dictionary> argumentsFromOutside(const Orvex::Dictionary*, LinkKeys = LinkKeys::Taken);
    // Whether the name, in any letter case, is a key of the link itself rather than a variable: what the
    // router does with the link ("orvex-ask", "orvex-workflow", "orvex-session"…) and whom the run
    // answers ("x-source", "x-success", "x-error", "x-cancel", every "x-" name of the callback protocol).
    static bool isLinkKey(const Orvex::String& name);
    // Whether the name, as the contexts store it, has a scope prefix: not a variable of the run.
    static bool isOfOuterScope(const Orvex::String& name);
    // Whether outside input may not set the name: a "$" name in any scope or spelling, or a name the
    // engine or its callers set. The run's input ("$in", "input") is the caller's to give when a run
    // starts, not when a parked run resumes.
    enum class OutsideInput : uint8_t { Taken, Refused };
    static bool isReservedRunVariable(const Orvex::String& name, OutsideInput = OutsideInput::Taken);
    // The run's identity, position and action: never taken from a run's arguments, whoever queued it.
    static bool isEngineOwnedRunVariable(const Orvex::String& name);

    // Called by the queue's thread: prepares a run of the action and starts its run thread.
    void performAction(const Orvex::RefPtr<Orvex::Object>& action, const Orvex::RefPtr<Orvex::Object>& delegate,
        const Orvex::RefPtr<Orvex::Object>& parent, const Orvex::RefPtr<Orvex::Dictionary>& arguments);
    // Starts the run thread of a prepared or resumed run.
    void performActionInContext(const Orvex::RefPtr<KPRuntimeActionContext>&, const Orvex::RefPtr<Orvex::Object>& delegate,
        const Orvex::RefPtr<Orvex::Object>& parent);
    // The router: what a link that the queue hands out means, on the main thread. Every route releases the
    // queue's hand-out flag, at once or once its question is answered; a question that cannot be shown
    // counts as declined, so no route leaves the queue waiting.
    void performActionForURL(const Orvex::RefPtr<Orvex::URL>&);
    // Asks before the run unless the arguments say not to, then queues it.
    void performActionWithPrompt(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<Orvex::Dictionary>& arguments);
    void promptToLaunchAction(
        const Orvex::RefPtr<KPAction>&, const Orvex::String& message, const Orvex::RefPtr<Orvex::Dictionary>& arguments);
    // YES when "orvex-ask" or "$ask" is "0" or "no" in any letter case, unless the link is one of a
    // chain of our own replies longer than `silentReplyHops`.
    static bool notAsk(const Orvex::Dictionary*);
    // Our own replies carry how many replies of runs led to them ("orvex-hops"), so that actions that
    // start each other (or themselves) through their replies ask after a few hops and stop after more.
    static constexpr const char* replyHopsKey = "orvex-hops";
    static constexpr int64_t silentReplyHops = 3;
    static constexpr int64_t maximumReplyHops = 16;
    // The hop count of arguments or of a run's variable, from 0 to one past `maximumReplyHops`.
    static int64_t replyHops(const Orvex::Value&);
    // Resume a parked run named by "orvex-session"; the run sees "x-status" "x-success", "x-error" or
    // "x-cancel". Always asked when the setting says so: the caller cannot skip the question.
    void resumeActionForURL(const Orvex::RefPtr<Orvex::URL>&);
    // The variables a resume link's entries set in the parked run: "x-status" is the route's `status`;
    // the other entries, unpacked, unless outside input may not set their names (isReservedRunVariable,
    // the run's input included). When the run holds the outputs a Launch Action expects (`expected`,
    // VAR_LAUNCH_ACTION_OUTPUTS), only those are set, an entry such as "count::Number" under its
    // variable name "count"; anything else the caller adds is left out.
    static Orvex::RefPtr<Orvex::Dictionary> resumeVariables(
        const Orvex::Dictionary& entries, const Orvex::String& status, const Orvex::Value& expected);
    void failActionForURL(const Orvex::RefPtr<Orvex::URL>&);
    void cancelActionForURL(const Orvex::RefPtr<Orvex::URL>&);
    // The link's own "x-error", with "x-status" = "x-error", for a link that named nothing to run.
    void failedToPerformActionForURL(const Orvex::URL&);
    // Posted on the main thread when the router turns a link down: it names no action, parked run or
    // document that can be used, or has a scheme nobody takes. The object is the link; "reason" in the
    // user info says why, for those that report it (the host's `open`).
    static constexpr const char* linkRefusedNotification = "KPActionPerformerLinkRefused";
    void enableWidget();
    void updateTextExpanderSnippetsFor(const Orvex::URL*);
    void resumeLocationManager(const Orvex::URL*);

    // Imports: the document named by an https "orvex-url", a document handed to the program, the share
    // inbox's action document. Each asks before anything is installed.
    void importActionForURL(const Orvex::RefPtr<Orvex::URL>&);
    void importActionsForURL(const Orvex::RefPtr<Orvex::URL>&);
    void importActionsFromSharedData(const Orvex::RefPtr<KPSharedData>&);
    void importActions(const Orvex::RefPtr<Orvex::Array>& actions, const Orvex::RefPtr<Orvex::Dictionary>& query);
    void installActionWithPrompt(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<Orvex::Dictionary>& query,
        const Orvex::String& title, bool includeAddToMyActions);
    void installActionWithPrompt(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<Orvex::Dictionary>& query);

    // The share inbox, open-with and paste routes.
    using Completion = std::function<void()>;
    void openSharedDataWithPrompt(Completion = {});
    void openSharedData();
    void saveSharedData(const Orvex::RefPtr<KPSharedData>&, Completion = {});
    // Queues the built-in open-with action on the URL (a file as a data value).
    void handleOpenURL(const Orvex::RefPtr<Orvex::URL>&);
    void pasteActionForURL(const Orvex::RefPtr<Orvex::URL>&);
    void paste();

    // The x-callback reply of a run that ended with the result: "x-success" with the outputs packed into
    // its query for 0 and 4, "x-error" for 1, "x-cancel" for 2, none otherwise.
    Orvex::String xCallbackURL(KPRuntimeActionContext&, KPTaskResult) const;
    // Sends the reply, on the run's thread; opening and asking happen on the main thread.
    void handleXCallbackURL(KPRuntimeActionContext&, KPTaskResult);

    bool performInProgress() const { return m_performInProgress.load(); }
    // The run thread sets it around each run; an extension whose screen loads again in a process that
    // lived on clears what the last one left.
    void setPerformInProgress(bool);
    Orvex::String performingActionUID() const;
    // Whether a run is under way on the run thread, to the last of its end steps (performInProgress
    // ends earlier), or waits for it. A process that ends while this holds cuts a run short.
    bool isRunThreadBusy() const;
    // The workflow type bits of the running workflow; the last run's until the next one starts.
    int64_t performingActionWorkflowType() const { return m_performingActionWorkflowType.load(); }
    Orvex::String nextContextUID();
    // Whether an alert's window is in front (the host support's key window is not a plain window).
    bool checkAlertShown() const;
    // Whether the shared progress display is up.
    bool checkProgressShown() const;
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
    static Orvex::String universalActionLinkXCallback(const KPActionBase&);
    // The date is written with the short date formatter.
    static Orvex::String scheduledActionLink(const KPActionBase&, const Orvex::Date&, int32_t ask);
    // The location's title comes from the location data descriptor.
    static Orvex::String actionLink(const KPAction&, const Orvex::RefPtr<Orvex::Object>& location, bool enter, int32_t ask);
    Orvex::RefPtr<Orvex::URL> urlForActionUID(const Orvex::String& uid) const;
    Orvex::RefPtr<Orvex::URL> urlForActionUID(const Orvex::String& uid, const Orvex::String& actionIN) const;
    static Orvex::RefPtr<Orvex::URL> openSharedDataURL();
    static Orvex::RefPtr<Orvex::URL> updateTextExpanderSnippetsURL();
    static Orvex::RefPtr<Orvex::URL> resumeLocationManagerURL();
    // Short date and short time of the current locale, made on first use.
    static Orvex::String shortDate(const Orvex::Date&);
    // The https base of web links, a deployment setting ($ORVEX_WEB_LINK_BASE); its path ends in "action/".
    static Orvex::String webLinkBase();

    // Links through which another app calls a parked run back, named by the run's "$uid"; null for a uid
    // that is no UUID, since it goes into the link as it is. The resume link
    // "orvex://resumeAction?orvex-session=<uid>":
    static Orvex::String sys_var_resumeAction(const Orvex::String& uid);
    // The x-callback query for the other app: "x-source" = "Orvex", then "x-success", "x-error" and
    // "x-cancel" = the resume link with the hosts "resumeAction", "failAction" and "cancelAction".
    static Orvex::String sys_var_x_callback(const Orvex::String& uid);
    // "app_name" = "Orvex", "url" = the resume link.
    static Orvex::RefPtr<Orvex::Dictionary> refererAppLink(const Orvex::String& uid);
    // A user's argument text ("k=v" pieces split at line breaks and "&", each expanded in the context) as
    // query text: pieces with exactly one "=" and a non-empty key and value; null for an empty text.
    static Orvex::String argumentsAsQueryString(const Orvex::String& text, KPActionContext*, bool urlEncode);
    // The x-callback variables of a run.
    static Orvex::String xSource(KPActionContext&);
    static Orvex::String xSuccess(KPActionContext&);
    static Orvex::String xError(KPActionContext&);
    static Orvex::String xCancel(KPActionContext&);
    // A link that calls a parked run back: its text, lower-cased and percent-decoded, holds
    // "orvex://resumeaction" anywhere, so an x-callback link whose reply is such a link counts too.
    static bool isResumeActionURL(const Orvex::URL&);

    // The clipboard's content for the action: the values of the first pasteboard type that the action
    // accepts (else that the first task of its main workflow accepts), from every item, each as a data
    // holder of that type; one value alone, several as a list; nil when no type fits.
    static Orvex::Value clipboardDataForAction(const KPAction&);
    // The first of the offered type identifiers that the action accepts, else that its first task accepts;
    // null when neither does.
    static Orvex::String supportedUTIForAction(const KPAction&, const std::vector<Orvex::String>& types);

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
    void runEnded(KPRuntimeActionContext&, KPActionPerformerDelegate* delegate, KPTaskResult, KPTask* suspendedTask, bool parked,
        const Orvex::String& logKey, const Orvex::String& displayName);
    void dismissPlaceholder(KPRuntimeActionContext&);
    // The run log (only for actions that keep one): the key is "orvex-root-action-uid" when another
    // action started the run, else the action's uid.
    static Orvex::String logKey(KPRuntimeActionContext&, const KPAction&);
    static void logActionLaunch(KPRuntimeActionContext&, const Orvex::String& key);
    // `logging` is the run's action when it keeps a log, else null. With `takeErrors`, "$errors" is read
    // (when the run context says it may hold something) and cleared; without, it is left as it is.
    static void logTask(KPTask&, KPRuntimeActionContext&, const Orvex::String& key, bool before, KPAction* logging,
        bool takeErrors);
    static KPAction* loggingAction(KPRuntimeActionContext&);
    static void logTaskFailed(KPTask&, KPRuntimeActionContext&, const Orvex::String& key, const Orvex::String& message);
    static void logActionPerformEnded(KPRuntimeActionContext&, KPTaskResult, bool parked, const Orvex::String& key,
        const Orvex::String& displayName);
    void performEnded(KPRuntimeActionContext&, KPActionPerformerDelegate* delegate, KPTaskResult);
    void registerActionUsage(KPRuntimeActionContext&);
    void showProgress(KPTaskResult, KPRuntimeActionContext&);
    void popupLog(const KPAction&, const Orvex::String& key);
    void removeTemporaryFiles(KPRuntimeActionContext&);
    void saveSuspendedAction(KPRuntimeActionContext&, size_t index);
    void releaseQueue();
    static void refuseLink(const Orvex::URL&, const Orvex::String& reason);
    // The import question; `accepted` runs once the actions went to the host support.
    void askToImport(const Orvex::RefPtr<Orvex::Array>& actions, const Orvex::RefPtr<Orvex::Dictionary>& query, Completion accepted);
    void resumeActionForURL(const Orvex::URL&, const char* status);
    // Opens a reply in the caller's app after asking, or hands a link of our own scheme to the host.
    void returnToCaller(const Orvex::RefPtr<Orvex::URL>& reply, const Orvex::String& callerName, bool reportFailure);
    void setPerformingTask(KPTask*);
    bool hasScheduler() const;
    bool hasDelegates() const { return m_hasDelegates.load(std::memory_order_acquire); }
    // A delegate keeps the interface it adopts, found once as it is added: the callbacks come twice a
    // task.
    struct Delegate {
        Orvex::RefPtr<Orvex::Object> object;
        KPActionPerformerDelegate* callbacks;
    };
    using Delegates = std::vector<Delegate>;
    // The list is never changed once shared: adding or removing a delegate shares a new one.
    std::shared_ptr<const Delegates> delegateSnapshot() const;

    Orvex::RefPtr<KPActionPerformerQueue> m_queue;
    mutable std::mutex m_delegatesLock;
    std::shared_ptr<const Delegates> m_delegates;
    std::atomic<bool> m_hasDelegates { false };
    std::atomic<bool> m_performInProgress { false };
    std::atomic<int64_t> m_actionPerformType { 0 };
    std::atomic<int64_t> m_performingActionWorkflowType { 0 };
    mutable std::mutex m_schedulerLock;
    Orvex::RefPtr<KPActionPerformerScheduler> m_scheduler;
    Orvex::String m_editedActionUID;
    std::mutex m_resourcesLock;
    int32_t m_resourcesForBackgroundActionPerformingCounter { 0 };
    // Main thread: the guard's timers and question, the feedback display.
    Orvex::Timer m_guardTimer;
    Orvex::Timer m_backgroundWarningTimer;
    // Main thread: whether the guard watches the run in progress. Its end is known by this, not by the
    // perform type, which the next run may already have set.
    bool m_guarding { false };
    Orvex::RefPtr<Orvex::AlertController> m_terminateBackgroundActionAlertController;
    Orvex::RefPtr<KPProgressDisplay> m_progress;
    std::atomic<int32_t> m_contextUID { 0 };
    mutable std::mutex m_runLock;
    Orvex::String m_performingActionUID;
    Orvex::String m_performingActionDisplayName;
    // The class of the task in progress, which is all the guard asks of it: written at every step
    // without a lock (classes live as long as the process).
    std::atomic<const Orvex::ClassInfo*> m_performingTaskClass { nullptr };
    std::optional<Orvex::Date> m_performStartedDate;
    // Made by the first run.
    std::unique_ptr<KPActionPerformerRunThread> m_runThread;
};
