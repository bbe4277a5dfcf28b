// The run state that outlives a single run: the in-progress flag with the guard of background runs,
// the scheduler, and the background resources.

#include "engine/KPActionPerformer.h"

#include "core/CurrentProcess.h"
#include "engine/KPActionContext.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPProgress.h"
#include "engine/KPProgressDisplay.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "services/KPContactsSupport.h"
#include "services/KPLocationManager.h"
#include "services/KPOrvexSupport.h"
#include "ui/AlertController.h"
#include "utilities/UIAlertControllerExtended.h"

using namespace Orvex;

namespace {

// Without a support object the process counts as the app, which lets terminateBackgroundAction go
// on to change the store.
int64_t currentProjectType()
{
    auto support = KPOrvexSupport::orvexSupport();
    return support ? support->projectType() : KPProjectTypeApp;
}

} // namespace

// Makes the scheduler on first use; only the call that made it loads it.
KPActionPerformerScheduler& KPActionPerformer::scheduler()
{
    RefPtr<KPActionPerformerScheduler> made;
    {
        std::lock_guard lock(m_schedulerLock);
        if (m_scheduler)
            return *m_scheduler;
        m_scheduler = KPActionPerformerScheduler::schedulerWithActionPerformer(*this);
        made = m_scheduler;
    }
    // Loading happens after the lock is released: the mutex is not recursive, so a load that came
    // back to scheduler() or editedActionUID() on this thread would deadlock.
    made->load();
    return *made;
}

// Asks without creating, unlike scheduler(), so setActive can tell whether there is anything to
// stop.
bool KPActionPerformer::hasScheduler() const
{
    std::lock_guard lock(m_schedulerLock);
    return bool(m_scheduler);
}

void KPActionPerformer::resumeScheduler()
{
    scheduler().notify();
}

void KPActionPerformer::forcePerformActionInBackground(const KPAction& action)
{
    scheduler().forcePerformActionInBackground(action);
}

void KPActionPerformer::forcePerformActionInBackground(const KPAction& action, RefPtr<Dictionary> arguments)
{
    scheduler().forcePerformActionInBackground(action, std::move(arguments));
}

String KPActionPerformer::editedActionUID() const
{
    std::lock_guard lock(m_schedulerLock);
    return m_editedActionUID;
}

void KPActionPerformer::setEditedActionUID(const String& uid)
{
    std::lock_guard lock(m_schedulerLock);
    m_editedActionUID = uid;
}

// Even this read makes and loads the scheduler if there is none yet.
String KPActionPerformer::skipActionUID()
{
    return scheduler().skipActionUID();
}

void KPActionPerformer::setSkipActionUID(const String& uid)
{
    scheduler().setSkipActionUID(uid);
}

// Switches the queue and, outside the action and intents extensions, the scheduler. Deactivating
// also drops the actions still waiting, so they do not start at the next activation.
void KPActionPerformer::setActive(bool active)
{
    if (!active)
        m_queue->removeAllQueuedActions();
    m_queue->setActive(active);
    int64_t type = currentProjectType();
    if (type == KPProjectTypeActionExtension || type == KPProjectTypeIntentsExtension)
        return;
    // Deactivating a performer that never made its scheduler has nothing to stop.
    if (active || hasScheduler())
        scheduler().setActive(active);
}

// Calls are counted, and only the first one sets things up. With two users the counter goes 1, 2,
// 1, 0: the setup happens at the first init and the teardown at the last release.
void KPActionPerformer::initResourcesForBackgroundActionPerforming()
{
    // The lock is held through the whole setup, so a second caller does not return before the
    // resources are ready.
    std::lock_guard lock(m_resourcesLock);
    if (m_resourcesForBackgroundActionPerformingCounter == 0) {
        KPSystemActionContext::reset();
        if (auto location = KPLocationManager::locationManager())
            location->resume();
        KPActionDataSource::dataSource()->loadActionIndex(false);
        m_queue->setActive(true);
    }
    ++m_resourcesForBackgroundActionPerformingCounter;
}

void KPActionPerformer::releaseResourcesForBackgroundActionPerforming()
{
    std::lock_guard lock(m_resourcesLock);
    // The teardown is done while the counter is still 1, under the same lock, so an init on
    // another thread waits and then sets everything up anew. A release at 0 changes nothing, and
    // the counter cannot go negative.
    if (m_resourcesForBackgroundActionPerformingCounter == 1) {
        m_queue->setActive(false);
        KPActionDataSource::dataSource()->clearCachedData();
        KPContactsSupport::releaseAddressBook(CurrentProcess::id());
        KPActionContext::synchronize();
        KPActionDataSource::synchronize();
    }
    if (m_resourcesForBackgroundActionPerformingCounter > 0)
        --m_resourcesForBackgroundActionPerformingCounter;
}

bool KPActionPerformer::checkAlertShown() const
{
    return m_queue->isAlertShown();
}

bool KPActionPerformer::checkProgressShown() const
{
    return !KPProgress::sharedInstance()->hidden();
}

// Forgets the users without any teardown. The next init does the full setup again, and releases
// still owed from before find 0 and do nothing, unless a new init has come first.
void KPActionPerformer::resetResourcesForBackgroundActionPerformingCounter()
{
    std::lock_guard lock(m_resourcesLock);
    m_resourcesForBackgroundActionPerformingCounter = 0;
}

int32_t KPActionPerformer::resourcesForBackgroundActionPerformingCounter() const
{
    std::lock_guard lock(const_cast<std::mutex&>(m_resourcesLock));
    return m_resourcesForBackgroundActionPerformingCounter;
}

// Keeps the class of the task and not the task itself, so the guard on the main loop can read it
// without a lock or a reference. The release store pairs with the acquire load in
// promptToTerminateBackgroundAction.
void KPActionPerformer::setPerformingTask(KPTask* task)
{
    m_performingTaskClass.store(task ? &task->classInfo() : nullptr, std::memory_order_release);
}

// Marks the start and end of a run and moves the guard along with it. Repeating the current value
// does nothing, so the timers are not started twice for one run. Timers, alert and guarding flag
// are handled in the block on the main loop, while the run's identity is cleared here under its
// lock.
void KPActionPerformer::setPerformInProgress(bool inProgress)
{
    if (m_performInProgress.load() == inProgress)
        return;
    if (inProgress) {
        {
            std::lock_guard lock(m_runLock);
            m_performStartedDate = Clock::now();
        }
        // Other perform types need no guard: the flag goes up and nothing is posted.
        if (m_actionPerformType.load() != 4) {
            m_performInProgress = true;
            return;
        }
    } else {
        // Clears the identity at once, before the main loop stops the timers. A guard timer that
        // fires in between finds an empty UID and does not ask about a finished run.
        std::lock_guard lock(m_runLock);
        m_performingActionUID = {};
        m_performingActionDisplayName = {};
        m_performingTaskClass.store(nullptr, std::memory_order_release);
        m_performStartedDate.reset();
    }
    // Decided on the calling thread, because the perform type may already belong to another run
    // when the block is executed.
    bool guarded = m_actionPerformType.load() == 4 && currentProjectType() != KPProjectTypeIntentsExtension;
    RefPtr<KPActionPerformer> protector(this);
    RunLoop::main().post([protector, inProgress, guarded] {
        if (auto support = KPOrvexSupport::orvexSupport())
            support->setNetworkActivityIndicatorVisible(inProgress);
        if (inProgress) {
            if (!guarded)
                return;
            protector->m_guarding = true;
            protector->startGuardTimer();
            protector->startBackgroundWarningTimer();
            return;
        }
        // The end of an unguarded run arrives here too. Stopping at this point keeps it from
        // hiding the shared progress display, which hideBackgroundWarning would do whether or not
        // a warning is up.
        if (!std::exchange(protector->m_guarding, false))
            return;
        if (auto alert = std::move(protector->m_terminateBackgroundActionAlertController))
            alert->dismissViewController(true, nullptr);
        protector->stopBackgroundWarningTimer();
        protector->hideBackgroundWarning();
        protector->stopGuardTimer();
    });
    // Set after the block is posted, so a guarded start that finds the flag lowered posts its own
    // block after this cleanup.
    m_performInProgress = inProgress;
}

// Fires once. Asking again takes a new call, which the No answer makes; the block holds a
// reference that keeps the performer alive until then.
void KPActionPerformer::startGuardTimer()
{
    RefPtr<KPActionPerformer> protector(this);
    m_guardTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(guardInterval), false,
        [protector] { protector->promptToTerminateBackgroundAction(); });
}

void KPActionPerformer::stopGuardTimer()
{
    m_guardTimer = Timer();
}

RefPtr<AlertController> KPActionPerformer::terminateBackgroundActionAlertController() const
{
    return m_terminateBackgroundActionAlertController;
}

// Runs when a background run has lasted for the whole guard interval, and decides between cleaning
// up, stopping the run at once, leaving it alone and asking.
void KPActionPerformer::promptToTerminateBackgroundAction()
{
    String uid;
    String name;
    {
        // Both strings are copied under the lock, since the run's thread may clear them while the
        // question is being prepared.
        std::lock_guard lock(m_runLock);
        uid = m_performingActionUID;
        name = m_performingActionDisplayName;
    }
    auto* taskClass = m_performingTaskClass.load(std::memory_order_acquire);
    bool atBreakpoint = taskClass && taskClass->name() == "KPTask_Breakpoint";
    // No run is recorded any more, so the flag is lowered, which also takes down the guard if it
    // was still up.
    if (uid.isEmpty()) {
        setPerformInProgress(false);
        return;
    }
    // A widget gets no question; the run is stopped straight away.
    if (currentProjectType() == KPProjectTypeWidget) {
        terminateBackgroundAction(uid);
        return;
    }
    // A run held at a breakpoint waits for the person inspecting it.
    if (atBreakpoint)
        return;
    RefPtr<KPActionPerformer> protector(this);
    m_terminateBackgroundActionAlertController = UIAlertControllerExtended::showQuestionWithTitle("Orvex",
        format("There is '%@' action running in background for quite a long time. Would you like try to stop it?", { name }),
        [protector, uid, name](AlertController&, int32_t option) {
            // Dropped before the answer is handled, so the end of the run does not try to dismiss
            // an alert that has been answered.
            protector->m_terminateBackgroundActionAlertController = nullptr;
            // Any answer but Yes lets the run go on for another full guard interval before the
            // question returns.
            if (option != UIAlertControllerExtended::OptionYes) {
                protector->startGuardTimer();
                return;
            }
            protector->terminateBackgroundAction(uid);
            UIAlertControllerExtended::showWithTitle("Orvex",
                format("Action '%@' has been disallowed to run in background. You should edit and review that action in order to restore its background ability.", { name }));
        },
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
}

// Cancels the current run and, in the app, also disables the background workflow of the action in
// the store, so the stop lasts beyond this run.
void KPActionPerformer::terminateBackgroundAction(const String& uid)
{
    cancelPerformingAction();
    m_queue->removeQueuedAction(performingActionUID());
    // Other project types stop at the cancellation and leave the stored action unchanged.
    if (currentProjectType() != KPProjectTypeApp)
        return;
    auto store = KPActionDataSource::dataSource();
    auto entry = store->actionEntryByUID(uid);
    RefPtr<KPActionBase> found = entry ? entry->action() : nullptr;
    auto* action = dynamic_cast<KPAction*>(found.get());
    RefPtr<KPTasks> workflow = action ? action->backgroundWorkflow() : nullptr;
    // An action that is gone from the store, is of another kind or has no background workflow
    // leaves nothing to disable.
    if (!workflow)
        return;
    workflow->setDisabled(true);
    // Disabling changes only the object in memory; the update hands it to the store, in the folder
    // the action is already in.
    store->updateAction(found, store->actionFolderForAction(action).get());
}

// Unlike the guard timer this one repeats, because a foreground action may start waiting at any
// point of the background run. A timer that is still valid is kept, so its interval does not begin
// again.
void KPActionPerformer::startBackgroundWarningTimer()
{
    if (m_backgroundWarningTimer.isValid())
        return;
    RefPtr<KPActionPerformer> protector(this);
    m_backgroundWarningTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(backgroundWarningInterval), true,
        [protector] { protector->showBackgroundWarning(); });
}

void KPActionPerformer::stopBackgroundWarningTimer()
{
    m_backgroundWarningTimer = Timer();
}

// Does nothing on a tick until a foreground action has waited long enough. It then stops the
// timer, so the warning is put up once per guarded run and not again on each tick.
void KPActionPerformer::showBackgroundWarning()
{
    if (!m_queue->hasLongWaitingForegroundActions())
        return;
    stopBackgroundWarningTimer();
    String name;
    {
        std::lock_guard lock(m_runLock);
        name = m_performingActionDisplayName;
    }
    // The title names the background run that holds things up, not the foreground action that is
    // waiting.
    if (auto display = KPProgressDisplay::sharedInstance()) {
        display->setTitle(name);
        display->setSubTitle("Waiting for background action...");
        display->show();
    }
}

void KPActionPerformer::hideBackgroundWarning()
{
    if (auto display = KPProgressDisplay::sharedInstance())
        display->hide();
}
