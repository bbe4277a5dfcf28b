/*
 * Runs listed actions' background workflows on a thread of its own, when their priority's timing
 * rule says they are due or when they are forced. A pass walks the uid list, resolves each uid to
 * an action through the data source or a delegate, checks whether it is due, gathers its arguments
 * and starts it. Adding, forcing or loading wakes the thread through notify, and otherwise it
 * looks again after a pause. The uid list and last run dates are kept in a defaults suite, so they
 * outlast the process. Where both are locked, m_actionIDsLock comes before m_timingLock; keep that
 * order, or two threads can deadlock.
 */
#include "engine/KPActionPerformerScheduler.h"

#include "defaults/UserDefaults.h"
#include "engine/KPActionContext.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerSchedulerDelegate.h"
#include "engine/KPSchedulerOwnerLock.h"
#include "engine/KPTasks.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPStorageConstants.h"
#include "utilities/NSDateExtended.h"
#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformerScheduler)

namespace {

// The longest pause between two passes unless notify cuts it short. Time rules are only checked in
// a pass, so a run can start about this much after it falls due.
constexpr auto passInterval = std::chrono::seconds(5);

// Callers check for null: without the suite, nothing is read or written and the state in memory
// stays as it is.
RefPtr<UserDefaults> schedulerDefaults()
{
    return UserDefaults::suite(KPActionPerformerScheduler::suiteName);
}

} // namespace

KPActionPerformerScheduler::KPActionPerformerScheduler(KPActionPerformer& performer)
    : m_performer(performer)
{
}

// The thread's body holds a reference to the scheduler, so this is not reached while that body
// lives. An owner that wants an active scheduler gone has to call setActive(false) first.
KPActionPerformerScheduler::~KPActionPerformerScheduler()
{
    setActive(false);
}

RefPtr<KPActionPerformerScheduler> KPActionPerformerScheduler::schedulerWithActionPerformer(KPActionPerformer& performer)
{
    return make<KPActionPerformerScheduler>(performer);
}

// The interval is in seconds: an hour for priority 0, ten minutes for 1, one minute for 2.
// Priority 3 has no rule because it runs only when forced. Other values have none either, so such
// an action runs once and then not again until its date is erased.
std::optional<KPTasksPriorityOptions> KPActionPerformerScheduler::tasksPriorityOptions(int64_t priority)
{
    switch (priority) {
    case 0:
        return KPTasksPriorityOptions { true, false, 3600 };
    case 1:
        return KPTasksPriorityOptions { true, true, 600 };
    case 2:
        return KPTasksPriorityOptions { true, true, 60 };
    default:
        return std::nullopt;
    }
}

void KPActionPerformerScheduler::setActive(bool active)
{
    std::unique_ptr<Thread> stopped;
    {
        std::lock_guard lock(m_stateLock);
        if (active == m_active)
            return;
        m_active = active;
        // Makes the first pass after this activation count as a launch for the rules that ask for
        // it. Switching off and on again therefore counts as a new launch, even within one
        // process.
        m_justActivated = active;
        if (active) {
            startThreadIfNeeded();
            return;
        }
        stopped = std::move(m_thread);
        if (stopped)
            stopped->cancel();
    }
    // Wakes the thread from either wait in execute so that it sees the cancel. The cancel has to
    // come first, since both waits test it when they wake; otherwise the join below could last a
    // whole pause or, with no actions listed, have no end.
    notify();
    // Joined outside the lock: the pass under way may still ask for the skipped uid.
    stopped.reset();
}

// The thread only ever performs scheduled actions: while there are none, an active scheduler has no
// thread, and a process that runs one action starts none.
void KPActionPerformerScheduler::startThreadIfNeeded()
{
    // Callers hold m_stateLock, which keeps two of them from each starting a thread. Once started,
    // the thread stays when the list empties and sleeps in execute until an action is added.
    if (!m_active || m_thread || !m_hasActions.load())
        return;
    RefPtr<KPActionPerformerScheduler> protector(this);
    m_thread = std::make_unique<Thread>("orvex.actionPerformer.scheduler", [protector] { protector->execute(); });
}

bool KPActionPerformerScheduler::active() const
{
    std::lock_guard lock(m_stateLock);
    return m_active;
}

void KPActionPerformerScheduler::notify()
{
    {
        // An active scheduler without a thread gets one here, so whoever adds the first action
        // must set m_hasActions before calling this.
        std::lock_guard lock(m_stateLock);
        startThreadIfNeeded();
    }
    {
        std::lock_guard lock(m_conditionLock);
        // Set under the lock so that a wake during a pass is not lost: the thread finds it true
        // when it reaches its timed wait and goes round at once.
        m_woken = true;
    }
    m_condition.notify_all();
}

void KPActionPerformerScheduler::execute()
{
    // Held while this thread runs; every process of the data root has a scheduler, one of them runs it.
    std::unique_ptr<KPSchedulerOwnerLock> ownership;
    while (!Thread::isCurrentCancelled()) {
        {
            std::unique_lock lock(m_conditionLock);
            // No time limit here: with nothing scheduled, the thread sleeps until an action is
            // added or it is cancelled.
            m_condition.wait(lock, [&] { return Thread::isCurrentCancelled() || m_hasActions.load(); });
            // Cleared before the pass, not after it. A change made earlier is seen by the coming
            // pass, and one made during it sets the flag again and brings another pass straight
            // away.
            m_woken = false;
        }
        if (Thread::isCurrentCancelled())
            return;
        // The lock object is kept while it owns the data root. A process that does not own it
        // makes a new attempt on every round and performs nothing until one succeeds.
        if (!ownership || !ownership->isOwner()) {
            ownership = std::make_unique<KPSchedulerOwnerLock>();
            // The previous owner's runs count: a workflow it ran is not due again here.
            if (ownership->isOwner())
                takeLastRunDatesFromStore();
        }
        if (ownership->isOwner() && KPSettings::getInstance().backgroundActionsEnabled())
            performScheduledActions();
        std::unique_lock lock(m_conditionLock);
        m_condition.wait_for(lock, passInterval, [&] { return m_woken || Thread::isCurrentCancelled(); });
    }
}

// Holds m_actionIDsLock for the whole loop, so other threads that add or remove actions wait until
// it ends. An exception ends the loop; the uids not reached are looked at again in the next pass.
void KPActionPerformerScheduler::performScheduledActions()
{
    bool changed = false;
    try {
        std::lock_guard list(m_actionIDsLock);
        String skip = skipActionUID();
        String performing = m_performer.performingActionUID();
        // Walks a copy, because the loop erases uids that no longer resolve, and erasing from the
        // vector being walked would invalidate its iterators.
        for (const auto& uid : std::vector<String>(m_actionIDs)) {
            if (uid == skip || uid == performing)
                continue;
            RefPtr<KPAction> action = actionForUID(uid);
            if (!action) {
                std::erase(m_actionIDs, uid);
                m_hasActions = !m_actionIDs.empty();
                changed = true;
                continue;
            }
            // A yes has already recorded the run date and used up a force, so from here on the
            // action counts as run.
            if (!shouldPerformAction(*action))
                continue;
            auto arguments = Dictionary::create({ { String(VAR_TIP_NO_PERFORM_ENDED_FEEDBACK), Value("YES") },
                { String(VAR_ACTION_PERFORM_TYPE), Value(int64_t(4)) } });
            if (auto extra = argumentsForAction(*action))
                arguments->addEntries(*extra);
            // Takes one pushed set per run. If an action was forced twice with arguments before a
            // pass, the second set stays queued for its next run.
            if (auto pushed = popBackgroundActionArguments(uid))
                arguments->addEntries(*pushed);
            action->performTasks(action->backgroundWorkflow(), false, nullptr, nullptr, arguments, true);
            changed = true;
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    if (changed)
        store();
    std::lock_guard timing(m_timingLock);
    // Cleared only after the loop, so each action in the first pass sees the launch. Rounds that
    // skip the pass, because another process is the owner or background actions are off, leave it
    // set.
    m_justActivated = false;
}

// The data source goes first, then the delegates in the order they were added; the first one to
// supply an action wins. On null the pass drops the uid from the list for good.
RefPtr<KPAction> KPActionPerformerScheduler::actionForUID(const String& uid)
{
    RefPtr<KPActionBase> stored = KPActionDataSource::dataSource()->actionByUID(uid);
    if (auto* action = dynamic_cast<KPAction*>(stored.get()))
        return RefPtr<KPAction>(action);
    std::vector<RefPtr<Object>> keepAlive;
    for (auto* delegate : delegateSnapshot(keepAlive)) {
        if (auto supplied = delegate->actionByUID(*this, uid))
            return supplied;
    }
    return nullptr;
}

// The first delegate with an answer wins; answers from several delegates are not merged.
RefPtr<Dictionary> KPActionPerformerScheduler::argumentsForAction(KPAction& action)
{
    std::vector<RefPtr<Object>> keepAlive;
    for (auto* delegate : delegateSnapshot(keepAlive)) {
        if (auto extra = delegate->argumentsForAction(*this, action))
            return extra;
    }
    return nullptr;
}

// One refusal is enough to stop the run, and with no delegates the action is allowed.
bool KPActionPerformerScheduler::delegatesAllowAction(KPAction& action)
{
    std::vector<RefPtr<Object>> keepAlive;
    for (auto* delegate : delegateSnapshot(keepAlive)) {
        if (!delegate->shouldPerformAction(*this, action))
            return false;
    }
    return true;
}

// Not a plain question: a yes stores the new run date and clears the force, so call it only when
// the run will follow. The first checks refuse without touching either, which leaves a forced
// action pending until, say, it is no longer being edited.
bool KPActionPerformerScheduler::shouldPerformAction(const KPAction& action)
{
    RefPtr<KPTasks> workflow = action.backgroundWorkflow();
    if (!workflow || workflow->disabled() || action.needsInitialization() || action.promptToLaunch())
        return false;
    if (action.uid() == m_performer.editedActionUID())
        return false;
    if (!delegatesAllowAction(const_cast<KPAction&>(action)))
        return false;

    // Taken only after the delegates were asked, so their code does not run under this lock.
    std::lock_guard timing(m_timingLock);
    String uid = action.uid();
    Date now = Clock::now();
    auto last = m_actionPerformDates.find(uid);
    auto rule = tasksPriorityOptions(workflow->priority());
    const char* reason = nullptr;
    // Dates play no part for priority 3: it runs once per force and otherwise stays idle, even if
    // it has never run.
    if (workflow->priority() == 3) {
        if (m_forcePerformActions.contains(uid))
            reason = "Never Performed";
    } else if (last == m_actionPerformDates.end()) {
        reason = "Never Performed";
    } else if (!rule) {
        reason = nullptr;
    } else if (rule->performEveryDay && !NSDateExtended::sameDay(now, last->second)) {
        reason = "Daily";
    } else if (rule->performEveryLaunch && m_justActivated) {
        // Compares whole seconds without regard to sign. At priority 1, 599.9 seconds count as 599
        // and are not enough. If the clock is set back two hours after a run, the difference of
        // -7200 counts as 7200 and the action is due, rather than blocked until the clock catches
        // up.
        reason = "Once a Launch";
    } else if (rule->timeInterval <= std::fabs(std::trunc(now.timeIntervalSince(last->second)))) {
        reason = "Time Interval";
    }
    if (!reason)
        return false;
    Log::write(String("scheduled[") + reason + "]: %@", { action.displayName() });
    // Dropping the seconds ties the interval to the minute: a priority 2 action run at 10:00:45 is
    // recorded as 10:00:00 and is due again from 10:01:00.
    m_actionPerformDates[uid] = NSDateExtended::dateByClearingSecond(now);
    m_forcePerformActions.erase(uid);
    return true;
}

// Decides only whether the action belongs in the list: an enabled background workflow with at
// least one KPTask. Passing conditions, such as needing initialization, are left to
// shouldPerformAction, so such an action stays listed and is tried again in each pass.
bool KPActionPerformerScheduler::shouldScheduleAction(const KPAction& action) const
{
    RefPtr<KPTasks> workflow = action.backgroundWorkflow();
    if (!workflow || workflow->disabled())
        return false;
    for (const auto& element : *workflow->tasks()) {
        if (element.as<KPTask>())
            return true;
    }
    return false;
}

// Answers false both for an action that does not qualify and for one already listed; neither case
// writes to the store or wakes the thread.
bool KPActionPerformerScheduler::addAction(const KPAction& action)
{
    if (!shouldScheduleAction(action))
        return false;
    {
        std::lock_guard list(m_actionIDsLock);
        String uid = action.uid();
        if (std::find(m_actionIDs.begin(), m_actionIDs.end(), uid) != m_actionIDs.end())
            return false;
        m_actionIDs.push_back(uid);
        m_hasActions = true;
    }
    store();
    notify();
    return true;
}

void KPActionPerformerScheduler::removeAction(const KPAction& action)
{
    String uid = action.uid();
    {
        std::lock_guard list(m_actionIDsLock);
        auto found = std::find(m_actionIDs.begin(), m_actionIDs.end(), uid);
        if (found == m_actionIDs.end())
            return;
        m_actionIDs.erase(found);
        m_hasActions = !m_actionIDs.empty();
        std::lock_guard timing(m_timingLock);
        // Forgetting the date means that an action added again later counts as never performed,
        // and unless its priority is 3 it is due in the next pass.
        m_actionPerformDates.erase(uid);
    }
    store();
}

void KPActionPerformerScheduler::updateAction(const KPAction& action)
{
    if (shouldScheduleAction(action))
        addAction(action);
    else
        removeAction(action);
}

std::vector<String> KPActionPerformerScheduler::actionIDs() const
{
    std::lock_guard list(m_actionIDsLock);
    return m_actionIDs;
}

// Does not add the action to the list: an unlisted one gets no run from this. The run still has to
// pass the checks in shouldPerformAction.
void KPActionPerformerScheduler::forcePerformActionInBackground(const KPAction& action)
{
    RefPtr<KPTasks> workflow = action.backgroundWorkflow();
    forceUID(action.uid(), workflow ? workflow->priority() : 0);
    store();
}

void KPActionPerformerScheduler::forcePerformActionInBackground(const KPAction& action, RefPtr<Dictionary> arguments)
{
    // Queued before the force, because forcing wakes the thread, which could otherwise start the
    // run without these arguments.
    pushBackgroundActionArguments(action.uid(), std::move(arguments));
    forcePerformActionInBackground(action);
}

void KPActionPerformerScheduler::forceUID(const String& uid, int64_t priority)
{
    {
        std::lock_guard timing(m_timingLock);
        // Priority 3 ignores dates and needs the explicit mark. For the others, erasing the date
        // is enough, since a missing date makes them due. The mark is held in memory only, while
        // the erased date reaches the defaults with the next store.
        if (priority == 3)
            m_forcePerformActions.insert(uid);
        else
            m_actionPerformDates.erase(uid);
    }
    notify();
}

void KPActionPerformerScheduler::pushBackgroundActionArguments(const String& uid, RefPtr<Dictionary> arguments)
{
    if (!arguments)
        return;
    std::lock_guard lock(m_argumentsLock);
    m_backgroundActionArguments[uid].push_back(std::move(arguments));
}

RefPtr<Dictionary> KPActionPerformerScheduler::popBackgroundActionArguments(const String& uid)
{
    std::lock_guard lock(m_argumentsLock);
    auto found = m_backgroundActionArguments.find(uid);
    if (found == m_backgroundActionArguments.end() || found->second.empty())
        return nullptr;
    RefPtr<Dictionary> first = std::move(found->second.front());
    found->second.erase(found->second.begin());
    // Removes the emptied queue so that the map does not keep an entry for every uid that ever had
    // arguments.
    if (found->second.empty())
        m_backgroundActionArguments.erase(found);
    return first;
}

// Forces the listed actions whose background workflow is bound to one of the named variables. Only
// names with the prefix "f" or "s" count. An action bound to two of the names is forced twice,
// which changes nothing more, and the store is written once at the end.
void KPActionPerformerScheduler::maybeResumeBackgroundActions(const Set& names, const String& family)
{
    auto store = KPActionDataSource::dataSource();
    bool forced = false;
    for (const auto& element : names) {
        if (!element.isString())
            continue;
        String name = KPActionContext::variableForIndexedVariable(element.string());
        String prefix = KPActionContext::prefixForVariable(name);
        if (prefix != "f" && prefix != "s")
            continue;
        std::lock_guard list(m_actionIDsLock);
        for (const auto& uid : m_actionIDs) {
            RefPtr<KPActionBase> stored = store->actionByUID(uid);
            auto* action = dynamic_cast<KPAction*>(stored.get());
            RefPtr<KPTasks> workflow = action ? action->backgroundWorkflow() : nullptr;
            if (workflow && workflow->isBoundToVariable(name, family)) {
                forceUID(uid, workflow->priority());
                forced = true;
            }
        }
    }
    if (forced)
        this->store();
}

// A key missing from the defaults leaves its part of the state as it was, while a stored empty
// list does clear it. Entries of the wrong type are skipped.
void KPActionPerformerScheduler::load()
{
    auto defaults = schedulerDefaults();
    if (defaults) {
        std::lock_guard list(m_actionIDsLock);
        std::lock_guard timing(m_timingLock);
        if (auto uids = defaults->arrayForKey(PROP_ACTION_UIDS)) {
            m_actionIDs.clear();
            for (const auto& uid : *uids) {
                if (uid.isString())
                    m_actionIDs.push_back(uid.string());
            }
            m_hasActions = !m_actionIDs.empty();
        }
        if (auto dates = defaults->dictionaryForKey(PROP_ACTION_PERFORM_DATES)) {
            m_actionPerformDates.clear();
            for (const auto& [uid, date] : *dates) {
                if (uid.isString() && date.isDate())
                    m_actionPerformDates.emplace(uid.string(), date.date());
            }
        }
    }
    notify();
}

// Merges rather than replaces, keeping the later date for each uid: 10:00 here and 10:05 in the
// store gives 10:05, while 9:55 in the store changes nothing. The uid list is not read again.
void KPActionPerformerScheduler::takeLastRunDatesFromStore()
{
    auto defaults = schedulerDefaults();
    if (!defaults)
        return;
    defaults->synchronize();
    auto dates = defaults->dictionaryForKey(PROP_ACTION_PERFORM_DATES);
    if (!dates)
        return;
    std::lock_guard timing(m_timingLock);
    for (const auto& [uid, date] : *dates) {
        if (!uid.isString() || !date.isDate())
            continue;
        auto [place, added] = m_actionPerformDates.emplace(uid.string(), date.date());
        if (!added && place->second.timeIntervalSinceReferenceDate() < date.date().timeIntervalSinceReferenceDate())
            place->second = date.date();
    }
}

// Writes the uid list and the dates whole, under both locks so that the two match. Forces for
// priority 3 and queued arguments are not written and end with the process.
void KPActionPerformerScheduler::store()
{
    auto defaults = schedulerDefaults();
    if (!defaults)
        return;
    std::lock_guard list(m_actionIDsLock);
    std::lock_guard timing(m_timingLock);
    auto uids = Array::create();
    for (const auto& uid : m_actionIDs)
        uids->append(Value(uid));
    auto dates = Dictionary::create();
    for (const auto& [uid, date] : m_actionPerformDates)
        dates->set(uid, Value(date));
    defaults->setObject(Value(uids), PROP_ACTION_UIDS);
    defaults->setObject(Value(dates), PROP_ACTION_PERFORM_DATES);
}

// Rebuilds the list from all stored actions and forgets the run dates, so those with a priority
// other than 3 become due again. Both locks must be recursive, because addAction and the store
// call inside it take them again on this thread.
void KPActionPerformerScheduler::reLoad()
{
    {
        std::lock_guard list(m_actionIDsLock);
        std::lock_guard timing(m_timingLock);
        m_actionIDs.clear();
        m_actionPerformDates.clear();
        m_hasActions = false;
        // Held here: a range-for over the dereferenced temporary would walk a freed array.
        auto entries = KPActionDataSource::dataSource()->allActionEntries();
        for (const auto& element : *entries) {
            auto* entry = element.as<KPActionEntry>();
            RefPtr<KPActionBase> base = entry ? entry->action() : nullptr;
            if (auto* action = dynamic_cast<KPAction*>(base.get()))
                addAction(*action);
        }
    }
    // Needed when no action qualified: addAction has then stored nothing, and the defaults would
    // still hold the old list.
    store();
    notify();
}

// Ignores null and objects that are not scheduler delegates. The list does not keep a delegate
// alive, so its owner must; one added twice is asked twice.
void KPActionPerformerScheduler::addDelegate(const RefPtr<Object>& delegate)
{
    if (!delegate || !dynamic_cast<KPActionPerformerSchedulerDelegate*>(delegate.get()))
        return;
    std::lock_guard lock(m_delegatesLock);
    m_delegates.emplace_back(delegate);
}

// Removes every entry for the delegate and also clears out those whose object is gone.
void KPActionPerformerScheduler::removeDelegate(const Object* delegate)
{
    std::lock_guard lock(m_delegatesLock);
    std::erase_if(m_delegates, [&](const auto& member) {
        auto held = member.strongRef();
        return !held || held.get() == delegate;
    });
}

// The raw pointers are valid only as long as the caller keeps keepAlive. Working on a snapshot
// lets delegates be called without m_delegatesLock, so they may add or remove delegates while
// being asked.
std::vector<KPActionPerformerSchedulerDelegate*> KPActionPerformerScheduler::delegateSnapshot(std::vector<RefPtr<Object>>& keepAlive) const
{
    std::vector<KPActionPerformerSchedulerDelegate*> delegates;
    std::lock_guard lock(m_delegatesLock);
    for (const auto& member : m_delegates) {
        if (auto held = member.strongRef()) {
            if (auto* delegate = dynamic_cast<KPActionPerformerSchedulerDelegate*>(held.get())) {
                delegates.push_back(delegate);
                keepAlive.push_back(std::move(held));
            }
        }
    }
    return delegates;
}

String KPActionPerformerScheduler::skipActionUID() const
{
    std::lock_guard lock(m_stateLock);
    return m_skipActionUID;
}

// A pass reads the uid once at its start, so a change made during a pass takes effect in the next
// one.
void KPActionPerformerScheduler::setSkipActionUID(const String& uid)
{
    std::lock_guard lock(m_stateLock);
    m_skipActionUID = uid;
}

// The default for delegates that supply no actions: null sends actionForUID on to the next
// delegate.
RefPtr<KPAction> KPActionPerformerSchedulerDelegate::actionByUID(KPActionPerformerScheduler&, const String&)
{
    return nullptr;
}
