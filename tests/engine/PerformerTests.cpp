/*
 * Drives a KPActionPerformer and its queue through runs on the main run loop, then checks results,
 * delegate callbacks, logs and stored state. Scripted probe tasks do the work inside a run, and
 * delegates write what they are told into a shared journal. A typical test builds an action with
 * makeAction, hands it to the fixture's run(), which serves the main loop until the delegate has
 * seen the end, and then reads the journal and the values the delegate saved. Task steps run on
 * the performer's own thread, so data shared with the test is locked, atomic, or read after the
 * end was seen. The fixture points ORVEX_HOME at a temporary folder before it makes the performer.
 */
#include "contacts/AddressBook.h"
#include "crypto/UUID.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPIncludeTasks.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "net/URL.h"
#include "loop/RunLoop.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPActionDataSource.h"
#include "model/KPOpaqueRecord.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "services/KPContactsSupport.h"
#include "services/KPLogSupport.h"
#include "support/FakeNetworkMonitor.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include "engine/KPProgressDisplay.h"
#include "loop/Thread.h"
#include "runtime/Clock.h"
#include "model/KPFavoritesProvider.h"
#include "model/KPSettings.h"
#include "tasks/flow/KPTask_Evaluate.h"
#include "tasks/flow/KPTask_ForEach.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_While.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <thread>

using namespace Orvex;

namespace {

// A task that answers a fixed result, or runs the test's own step.
class PerformerProbe final : public KPTask {
    ORVEX_OBJECT(PerformerProbe, KPTask)
public:
    using Step = std::function<int32_t(KPRuntimeActionContext&)>;
    // The result is the plain number of a KPTaskResult, so a test can ask for one without naming
    // it. It counts when no step is given; with a step, the step's return value takes its place.
    static RefPtr<PerformerProbe> create(const char* title, int32_t result = 0, Step step = {})
    {
        auto probe = make<PerformerProbe>();
        probe->setTitle(title);
        probe->m_result = result;
        probe->m_step = std::move(step);
        return probe;
    }
    KPTaskResult perform(const RefPtr<KPActionContext>& context, const Value&) override
    {
        // A step needs the run's context. When keepRunContext gives none, the step is skipped and
        // the fixed result is returned, which is why the probe that parks a run passes 3 both as
        // its result and as its step's return value.
        auto* run = keepRunContext(context);
        return static_cast<KPTaskResult>(m_step && run ? m_step(*run) : m_result);
    }
    // Runs of stored actions work on clones; the probe's result and step go with it.
    RefPtr<Object> clone() const override
    {
        // The base class cannot know these two fields. Without copying them a clone would answer 0
        // and do nothing. The copied step still refers to the same captured variables of the test,
        // so a clone writes its findings where the test reads them.
        RefPtr<Object> copy = KPTask::clone();
        auto* probe = static_cast<PerformerProbe*>(copy.get());
        probe->m_result = m_result;
        probe->m_step = m_step;
        return copy;
    }

private:
    int32_t m_result { 0 };
    Step m_step;
};

// Keeps its behaviour in the run's variables, so that it survives a parked run's file: "trace" gets the
// value of the variable named by its title; the pass where that value equals "parkAt" parks the run once.
// The task titled "done" reports the finished run's trace.
class ResumeProbe final : public KPTask {
    ORVEX_OBJECT(ResumeProbe, KPTask)
public:
    static RefPtr<ResumeProbe> create(const char* title)
    {
        auto probe = make<ResumeProbe>();
        probe->setTitle(title);
        return probe;
    }
    KPTaskResult perform(const RefPtr<KPActionContext>& context, const Value&) override
    {
        auto* run = keepRunContext(context);
        if (!run)
            return KPTaskResult::Failed;
        // This branch comes first so that the closing task neither adds to the trace nor parks the
        // run. It returns after waking the main loop, where the test polls for the trace.
        if (title() == "done") {
            // The traces are static because a resumed run is read back from its file: its tasks
            // are other objects than those the test made, and the test has no delegate on that
            // run.
            std::lock_guard lock(finishedLock());
            finishedTraces().push_back(run->valueForVariable(String("trace")).string());
            RunLoop::main().wake();
            return KPTaskResult::Success;
        }
        // Text is compared, not typed values, so a counter holding 2 matches a "parkAt" given as
        // the string "2".
        String seen = run->valueForVariable(title()).description();
        String trace = run->valueForVariable(String("trace")).string();
        // The trace grows before the decision to park, so the parking pass is already in the saved
        // variables. With "a", "b", "c" and parkAt "b" the file holds "a,b"; the resumed run goes
        // on after this task and adds just "c".
        run->setValueForVariable(String("trace"), trace.isEmpty() ? seen : trace + "," + seen);
        // The "parked" flag lives in the run's variables and is set before the run is saved. A
        // resumed run that meets an equal value again therefore goes on instead of parking a
        // second time.
        if (seen == run->valueForVariable(String("parkAt")).description() && !run->valueForVariable(String("parked"))) {
            run->setValueForVariable(String("parked"), Value(true));
            run->setHibernateAction(true);
            return KPTaskResult::Suspended;
        }
        return KPTaskResult::Success;
    }
    // Hands over the traces and empties the list in one locked step, so a trace is reported once.
    // The resume test also calls it before each case to drop anything left by the case before.
    static std::vector<String> takeFinishedTraces()
    {
        std::lock_guard lock(finishedLock());
        return std::exchange(finishedTraces(), {});
    }

private:
    static std::mutex& finishedLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<String>& finishedTraces()
    {
        static std::vector<String> traces;
        return traces;
    }
};

// Needs the reminders access (kind 3).
class AccessProbe final : public KPTask {
    ORVEX_OBJECT(AccessProbe, KPTask)
public:
    // The class has no perform() of its own, so the outcome seen in the access test follows from
    // the access decision and the base class: the run ends with 1 after a denial and with 0 after
    // a grant.
    RefPtr<Set> accessRequired() const override { return Set::create({ Value(int64_t(3)) }, false); }
};

// Counts the uses the performer registers.
class CountingFavorites final : public KPFavoritesProvider {
public:
    // Keeps the uid rather than the action, as the usage test needs just the number of registered
    // uses and clears the list before each case.
    void registerActionUsage(const KPAction& action) override { uses.push_back(action.uid()); }
    std::vector<String> uses;
};

// Stands for the tasks it is given (a copy each time, as an included action's workflow is), or for
// nothing when it has none.
class IncludeProbe final : public KPTask, public KPIncludeTasks {
    ORVEX_OBJECT(IncludeProbe, KPTask)
public:
    using Source = std::function<RefPtr<KPTasks>()>;
    static RefPtr<IncludeProbe> create(const char* title, Source source)
    {
        auto probe = make<IncludeProbe>();
        probe->setTitle(title);
        probe->m_source = std::move(source);
        return probe;
    }
    // Null and an empty list mean different things to the engine. Null makes the run fail with
    // "Unable to include tasks from", while an empty KPTasks leaves the include standing in place
    // as a task.
    RefPtr<KPTasks> includeTasks(KPRuntimeActionContext&) override { return m_source ? m_source() : nullptr; }
    // The engine puts this title into its failure message, for example 'Gone' or 'A' in the
    // include tests.
    String includeTasksTitle(KPRuntimeActionContext&) override { return title(); }
    RefPtr<Object> clone() const override
    {
        // Includes are expanded on the run's copy of the action. A clone that lost its source
        // would answer null there, and the run would fail as if the include had found nothing.
        RefPtr<Object> copy = KPTask::clone();
        static_cast<IncludeProbe*>(copy.get())->m_source = m_source;
        return copy;
    }

private:
    Source m_source;
};

// Calls a workflow of the run as the Call Workflow task does: a new frame, then a jump to its copy.
class CallProbe final : public KPTask {
    ORVEX_OBJECT(CallProbe, KPTask)
public:
    static RefPtr<CallProbe> create(const char* workflowUID)
    {
        auto probe = make<CallProbe>();
        probe->setTitle("call");
        probe->m_workflowUID = workflowUID;
        return probe;
    }
    KPTaskResult perform(const RefPtr<KPActionContext>& context, const Value&) override
    {
        auto* run = keepRunContext(context);
        // The frame is opened before the jump, because the end of the called workflow uses it to
        // come back to the task after this one. If no frame can be pushed the call fails and no
        // jump takes place.
        if (!run || !run->push(m_workflowUID, m_workflowUID))
            return KPTaskResult::Failed;
        // The root is found from this very task, so the jump lands in the tree the run is working
        // on and not in the stored action. The uid gives the workflow's position among the root's
        // tasks, and the result Success lets the loop go on with the task set here.
        auto root = KPTasks::rootTasksForTask(*this);
        run->setNextTask(root->tasks()->at(run->linkedWorkflowIndex(m_workflowUID)));
        return KPTaskResult::Success;
    }
    RefPtr<Object> clone() const override
    {
        RefPtr<Object> copy = KPTask::clone();
        static_cast<CallProbe*>(copy.get())->m_workflowUID = m_workflowUID;
        return copy;
    }

private:
    String m_workflowUID;
};

// Writes every callback it gets, tagged with its own name, into a shared journal.
class Journal final {
public:
    void add(String line)
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(std::move(line));
    }
    // Returns a copy taken under the lock, so a test can walk through the lines while the run
    // thread goes on writing.
    std::vector<String> lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<String> m_lines;
};

// Listens to a run for a test. Besides its journal lines it saves a few values of the run's
// context at the end, so that the test can look at them after the callback without keeping the
// context.
class JournalDelegate final : public Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(JournalDelegate, Object)
public:
    static RefPtr<JournalDelegate> create(const char* name, Journal& journal)
    {
        auto delegate = make<JournalDelegate>();
        delegate->m_name = name;
        delegate->m_journal = &journal;
        return delegate;
    }
    void performStarted(KPRuntimeActionContext*) override
    {
        // The line is written before the throw, so the journal shows that the callback was reached
        // even when the delegate then breaks the run's start.
        m_journal->add(m_name + " started");
        if (m_throwOnStart)
            throw Exception("TestException", "thrown by a delegate");
    }
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        // The callback may come on another thread than the test's. The plain fields and the
        // journal line are written first and the atomic flag last, so a test that has seen ended()
        // return true can read them without a lock. Setting the flag earlier would let the test
        // read half-written values. The wake makes the main loop look at its condition again.
        m_taskResult = resultCode(context->taskResult());
        m_failMessage = context->failMessage();
        m_uid = context->valueForVariable(KPVariableNames::shared().uid).string();
        m_current = context->valueForVariable(KPVariableNames::shared().current);
        m_journal->add(m_name + " ended " + String::number(result));
        m_result = result;
        m_ended = true;
        RunLoop::main().wake();
    }
    void performStartedForTask(KPRuntimeActionContext*, KPTask* task) override { m_journal->add(m_name + " task " + task->displayTitle()); }

    bool ended() const { return m_ended.load(); }
    int64_t result() const { return m_result; }
    int64_t taskResult() const { return m_taskResult; }
    const String& failMessage() const { return m_failMessage; }
    const String& uid() const { return m_uid; }
    const Value& current() const { return m_current; }
    // Answers whether an access granted in the alert may be kept for good. With false the run
    // still gets the access, but the stored action is left without it.
    bool accessGranted(KPRuntimeActionContext*) override { return m_grants; }
    bool m_throwOnStart { false };
    bool m_grants { true };

private:
    String m_name;
    // Not owned, so the journal must outlive the callbacks. The fixture keeps it as a member and
    // lets its performer go in the destructor's body, before the members are destroyed.
    Journal* m_journal { nullptr };
    std::atomic<bool> m_ended { false };
    // Starts at -1, which no expected result in these tests uses, so a delegate that was never
    // told of an end cannot pass for a success with 0.
    int64_t m_result { -1 };
    int64_t m_taskResult { -1 };
    String m_failMessage;
    String m_uid;
    Value m_current;
};

// Leaves the performer's list at its first task, which then holds the only reference to it.
class LeavingDelegate final : public Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(LeavingDelegate, Object)
public:
    static RefPtr<LeavingDelegate> create(KPActionPerformer& performer, Journal& journal)
    {
        auto delegate = make<LeavingDelegate>();
        delegate->m_performer = &performer;
        delegate->m_journal = &journal;
        return delegate;
    }
    void performStartedForTask(KPRuntimeActionContext*, KPTask* task) override
    {
        // The journal pointer is read after the removal, so the object must still be alive at that
        // point. The performer has to hold its own reference during the callback, since the list
        // has just dropped its one.
        m_performer->removeDelegate(this);
        m_journal->add("leaving task " + task->displayTitle());
    }

private:
    KPActionPerformer* m_performer { nullptr };
    Journal* m_journal { nullptr };
};

// Builds an action around one main workflow. The queue tests show what the type does: the default
// 1 waits among the foreground runs, 8 among the background ones. The display name is the uid with
// "Action " in front.
RefPtr<KPAction> makeAction(const char* uid, std::vector<RefPtr<KPTask>> tasks, int64_t type = 1)
{
    auto workflow = KPTasks::tasksWithTaskArray(tasks);
    workflow->setTasksType(type);
    return KPAction::actionWithUid(uid, String("Action ") + uid, nullptr, 0, nullptr, workflow, nullptr);
}

// The tests use these ids for actions and, where two parked runs of one action must differ, as the
// "$uid" of a run.
constexpr const char* uidA = "0A2F7C44-1D3B-4E55-8F60-7A8B9C0D1E2F";
constexpr const char* uidB = "1B3E8D55-2E4C-4F66-9A71-8B9CAD1E2F30";
constexpr const char* uidC = "2C4F9E66-3F5D-4A77-8B82-9CADBE2F3041";

// Gives each test its own home folder, performer and journal. The order of setup and teardown
// matters, because the performer works with files below that folder and leaves callbacks on the
// shared main loop.
class Performer : public ::testing::Test {
public:
    Performer()
        : m_environment("ORVEX_HOME", m_root.path().string())
    {
        // The presenter is a global. Clearing it means that a test which installs none runs with
        // nobody to answer an alert, whatever an earlier test had set.
        Presenter::setCurrent(nullptr);
        m_performer = make<KPActionPerformer>();
    }
    ~Performer() override
    {
        // First no more runs are handed out, then the performer goes, then the main loop is
        // emptied. Callbacks that are still queued thus run while the folder, the environment and
        // the journal exist, and none of them reaches the next test.
        m_performer->setActive(false);
        m_performer = nullptr;
        while (RunLoop::main().runOnce()) { }
        Presenter::setCurrent(nullptr);
    }

    // Queues the run on an active performer and serves the main loop until it has ended.
    RefPtr<JournalDelegate> run(const RefPtr<KPAction>& action, RefPtr<Dictionary> arguments = nullptr)
    {
        // The delegate is always named "own", and tests search the journal for lines such as "own
        // task first". It is new for each call, so its ended flag starts out false even when the
        // same action runs again.
        auto delegate = JournalDelegate::create("own", m_journal);
        m_performer->setActive(true);
        EXPECT_TRUE(m_performer->queueAction(action, std::move(arguments), nullptr, delegate));
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended(); }, std::chrono::seconds(20)));
        // The end log and the release of the queue follow the delegates' callbacks.
        for (int i = 0; i < 2000 && m_performer->queue().performInProgress(); ++i)
            RunLoop::main().runFor(std::chrono::milliseconds(10));
        // The wait above gives up after 2000 turns of 10 ms, about 20 s, and this check then
        // reports it. Once it passes, a test can read the finished log or queue the same action
        // again without meeting the run before.
        EXPECT_FALSE(m_performer->queue().performInProgress());
        return delegate;
    }

protected:
    // Declared before the environment, whose initialiser reads the folder's path. Destruction goes
    // the other way round, so ORVEX_HOME is put back before the folder is removed.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
    RefPtr<KPActionPerformer> m_performer;
    Journal m_journal;
};

// Asks the system for the stack size of the calling thread, so it must be called on the thread in
// question. The attributes are released after a successful read; if they cannot be read the size
// is 0.
size_t currentStackSize()
{
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

// Empties the queue as it lists it, which lets the ordering test start its second half with
// nothing waiting. An entry that carries a bare run context instead of an action shows up as
// "context".
std::vector<String> actionUIDs(KPActionPerformerQueue& queue)
{
    std::vector<String> uids;
    for (const auto& entry : queue.takeAllQueuedActions())
        uids.push_back(entry->action() ? static_cast<KPAction*>(entry->action().get())->uid() : String("context"));
    return uids;
}

} // namespace

// Each class above that uses ORVEX_OBJECT has its line here. Those that implement a protocol also
// name it through conforms, beside inheriting from it in C++, and the performer passes over listed
// objects that lack the delegate interface.
ORVEX_DEFINE_CLASS(PerformerProbe)
ORVEX_DEFINE_CLASS(ResumeProbe)
ORVEX_DEFINE_CLASS(IncludeProbe, b.conforms(KPIncludeTasks::protocolName))
ORVEX_DEFINE_CLASS(CallProbe)
ORVEX_DEFINE_CLASS(AccessProbe)
ORVEX_DEFINE_CLASS(JournalDelegate, b.conforms(KPActionPerformerDelegate::protocolName))
ORVEX_DEFINE_CLASS(LeavingDelegate, b.conforms(KPActionPerformerDelegate::protocolName))

TEST_F(Performer, QueueOrdersForegroundBeforeBackgroundAndRefusesEqualRequests)
{
    auto& queue = m_performer->queue();
    auto f1 = makeAction(uidA, {});
    auto b1 = makeAction(uidB, {}, 8);
    auto b2 = makeAction(uidC, {}, 8);
    // A priority of 3 does not move this request ahead of b1, which was queued earlier; the
    // expected order below has uidC last.
    b2->runtimeTasks()->setPriority(3);
    EXPECT_TRUE(queue.queueAction(b1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(queue.queueAction(f1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(queue.queueAction(b2, nullptr, nullptr, nullptr));
    auto f2 = makeAction("3D5A0F77-4A6E-4B88-9C93-ADBECF304152", {});
    EXPECT_TRUE(queue.queueAction(f2, nullptr, nullptr, nullptr));
    // The same action with equal arguments waits once; other arguments make another request.
    EXPECT_FALSE(queue.queueAction(f1, nullptr, nullptr, nullptr));
    EXPECT_TRUE(queue.queueAction(f1, Dictionary::create({ { String("x"), Value("1") } }), nullptr, nullptr));
    // Queued as b1, f1, b2, f2 and f1 with arguments; taken out as f1, f2, f1 with arguments, b1,
    // b2. Foreground requests go first and each group keeps its order of arrival. uidA stands
    // twice because its two requests differ in their arguments.
    EXPECT_EQ(actionUIDs(queue), (std::vector<String> { uidA, "3D5A0F77-4A6E-4B88-9C93-ADBECF304152", uidA, uidB, uidC }));

    // A background request asked again with another network preference updates the waiting one.
    b1->runtimeTasks()->setNetworkPreference(1);
    // Accepted again because listing the order has emptied the queue.
    EXPECT_TRUE(queue.queueAction(b1, nullptr, nullptr, nullptr));
    auto again = makeAction(uidB, {}, 8);
    again->runtimeTasks()->setNetworkPreference(2);
    // The second object has the same uid but is not the one waiting. The call answers false, as no
    // entry was added, yet the new preference is carried over to the action already in the queue.
    EXPECT_FALSE(queue.queueAction(again, nullptr, nullptr, nullptr));
    EXPECT_EQ(b1->runtimeTasks()->networkPreference(), 2);

    queue.removeQueuedAction(uidB);
    EXPECT_TRUE(queue.empty());
}

TEST_F(Performer, QueueWaitsForTheNetworkABackgroundRunAsksFor)
{
    auto& queue = m_performer->queue();
    // The performer is never made active in this test, so nothing takes entries from the queue
    // behind the test's back and each pop is its own.
    OrvexTest::ScopedNetworkMonitor network(NetworkMonitor::notReachable);
    auto background = makeAction(uidB, {}, 8);
    background->runtimeTasks()->setNetworkPreference(2);
    auto foreground = makeAction(uidA, {});
    queue.queueAction(background, nullptr, nullptr, nullptr);
    queue.queueAction(foreground, nullptr, nullptr, nullptr);
    // Without a connection the foreground run, queued after it, goes first.
    auto first = queue.popQueuedAction();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->action(), RefPtr<Object>(foreground));
    // Null here means that nothing may run now, not that the queue is empty: the background
    // request is still waiting and comes out once there is a connection.
    EXPECT_FALSE(queue.popQueuedAction());
    // A cellular connection is enough for the preference of 2 set above.
    network.monitor->setStatus(NetworkMonitor::reachableViaCellular);
    EXPECT_TRUE(queue.popQueuedAction());
}

TEST_F(Performer, TwoParkedRunsAreTwoRequests)
{
    auto& queue = m_performer->queue();
    auto first = KPRuntimeActionContext::initWithAction(makeAction(uidA, {}));
    auto second = KPRuntimeActionContext::initWithAction(makeAction(uidA, {}));
    // Both contexts run an action with the same uid, so the run's own "$uid" is what tells them
    // apart. Equal action uids alone would make the second one a duplicate.
    first->setValueForVariable(KPVariableNames::shared().uid, String(uidB));
    second->setValueForVariable(KPVariableNames::shared().uid, String(uidC));
    EXPECT_TRUE(queue.queueActionContext(first));
    EXPECT_TRUE(queue.queueActionContext(second));
    // The same parked run twice is one request.
    EXPECT_FALSE(queue.queueActionContext(first));
    EXPECT_EQ(queue.count(), 2u);
}

TEST_F(Performer, RunEndsWithTheLoopsResultAndTellsDelegatesInOrder)
{
    // The delegates' result and the context's task result can differ. A task result of 4 stops the
    // run early but counts as a good end: the delegates get 0, the context keeps 4, and "second"
    // does not run.
    struct Case {
        int32_t taskResult;
        int64_t ended;
        bool laterTaskRuns;
    } cases[] = {
        { 0, 0, true },
        { 1, 1, false },
        { 2, 2, false },
        { 4, 0, false },
    };
    auto listed = JournalDelegate::create("list", m_journal);
    m_performer->addDelegate(listed);
    for (const auto& c : cases) {
        auto first = PerformerProbe::create("first", c.taskResult);
        // With both flags set, the results 1 and 2 end the whole run and become its result. The
        // cases 0 and 4 do not depend on them.
        first->setStopActionOnFail(true);
        first->setStopActionOnCancel(true);
        auto action = makeAction(uidA, { first, PerformerProbe::create("second") });
        auto own = run(action);
        EXPECT_EQ(own->result(), c.ended) << c.taskResult;
        EXPECT_EQ(own->taskResult(), c.taskResult) << c.taskResult;
        std::vector<String> expected { "own started", "list started", "own task first", "list task first" };
        if (c.laterTaskRuns)
            expected.insert(expected.end(), { "own task second", "list task second" });
        expected.insert(expected.end(), { "own ended " + String::number(c.ended), "list ended " + String::number(c.ended) });
        auto lines = m_journal.lines();
        // The list delegate may still be writing its end line when the own delegate's has woken the test.
        RunLoop::main().runUntil([&] { return m_journal.lines().size() >= expected.size(); }, std::chrono::seconds(5));
        lines = m_journal.lines();
        // The journal grows over all four cases, so the newest lines are compared: eight when the
        // second task runs, six when it does not. The minimum keeps the iterator inside the vector
        // when fewer lines have arrived.
        std::vector<String> lastRun(lines.end() - std::min(lines.size(), expected.size()), lines.end());
        EXPECT_EQ(lastRun, expected) << c.taskResult;
        EXPECT_FALSE(m_performer->queue().performInProgress());
    }
    m_performer->removeDelegate(listed.get());
}

TEST_F(Performer, DelegatesAddedTwiceOrLeavingDuringARunAreToldAsTheListStood)
{
    auto twice = JournalDelegate::create("twice", m_journal);
    m_performer->addDelegate(twice);
    // Nothing but the performer's list holds this delegate, so its removal from within its own
    // callback drops the last lasting reference to it.
    m_performer->addDelegate(LeavingDelegate::create(*m_performer, m_journal));
    // An object without the delegate interface is never called.
    m_performer->addDelegate(Dictionary::create());
    m_performer->addDelegate(twice);
    run(makeAction(uidA, { PerformerProbe::create("first"), PerformerProbe::create("second") }));
    // The second "twice task first" comes after the leaving delegate has removed itself. That
    // callback round goes on over the list as it stood, and the next task is told without the one
    // that left. A single removal during a round must neither skip nor repeat a neighbour.
    std::vector<String> expected { "own started", "twice started", "twice started", "own task first", "twice task first",
        "leaving task first", "twice task first", "own task second", "twice task second", "twice task second",
        "own ended 0", "twice ended 0", "twice ended 0" };
    RunLoop::main().runUntil([&] { return m_journal.lines().size() >= expected.size(); }, std::chrono::seconds(5));
    EXPECT_EQ(m_journal.lines(), expected);

    // Both entries of the object go together; the list is empty again.
    m_performer->removeDelegate(twice.get());
    run(makeAction(uidB, { PerformerProbe::create("third") }));
    // The journal still holds the 13 lines of the first run. The second one adds three, as the
    // list is empty and just the run's own delegate is told.
    RunLoop::main().runUntil([&] { return m_journal.lines().size() >= expected.size() + 3; }, std::chrono::seconds(5));
    auto lines = m_journal.lines();
    EXPECT_EQ(std::vector<String>(lines.begin() + std::ptrdiff_t(expected.size()), lines.end()),
        (std::vector<String> { "own started", "own task third", "own ended 0" }));
}

TEST_F(Performer, ARunKeepsItsWorkflowTypeAndLetsItsThreadsAddressBookGo)
{
    int64_t typeInRun = 0;
    RefPtr<AddressBook> bookInRun;
    bool sameBookWithinTheRun = false;
    auto look = PerformerProbe::create("look", 0, [&](KPRuntimeActionContext&) {
        // The type and the address book are asked for on the run's thread. The second request for
        // the book within the same run must give the same object.
        typeInRun = m_performer->performingActionWorkflowType();
        bookInRun = KPContactsSupport::addressBook();
        sameBookWithinTheRun = KPContactsSupport::addressBook() == bookInRun;
        return 0;
    });
    EXPECT_EQ(run(makeAction(uidA, { look }, 128))->result(), 0);
    EXPECT_EQ(typeInRun, 128);
    EXPECT_EQ(m_performer->performingActionWorkflowType(), 128) << "the last run's type stays until the next run";
    EXPECT_TRUE(sameBookWithinTheRun);
    // This reference keeps the first book alive during the next run. If it were freed, a new book
    // could be placed at the same address and the comparison below would take the two for one.
    RefPtr<AddressBook> firstBook = bookInRun;

    EXPECT_EQ(run(makeAction(uidB, { look }, 1))->result(), 0);
    EXPECT_EQ(m_performer->performingActionWorkflowType(), 1);
    EXPECT_NE(bookInRun, firstBook) << "the kept run thread's book went with the run before";
    EXPECT_FALSE(m_performer->checkAlertShown());
    EXPECT_FALSE(m_performer->checkProgressShown());
    // The flags add up to 13. The value 4 is the one passed as "$actionPerformType" when a test
    // starts a background run.
    EXPECT_EQ(KPActionPerformTypeAll, 1 | 4 | 8);
}

// Runs share one kept thread, yet each starts as on a thread of its own: the thread's name and
// stack, no cancel meant for the run before, nothing the run before left on the thread's run loop.
TEST_F(Performer, EachRunStartsCleanOnTheKeptRunThread)
{
    struct Seen {
        std::thread::id thread;
        String name;
        size_t stackSize { 0 };
        bool cancelled { false };
    };
    auto look = [](Seen& seen) {
        seen.thread = std::this_thread::get_id();
        seen.name = Thread::currentName();
        seen.cancelled = Thread::isCurrentCancelled();
        seen.stackSize = currentStackSize();
    };
    Seen first;
    Seen second;
    std::atomic<bool> leftoverRan { false };
    // Leaves three things behind for the next run to stumble over: a callback waiting on the
    // thread's run loop, another thread name and a cancel request.
    auto spoil = PerformerProbe::create("spoil", 0, [&](KPRuntimeActionContext&) {
        look(first);
        RunLoop::current().post([&] { leftoverRan = true; });
        Thread::setCurrentName("renamed by a task");
        m_performer->cancelPerformingAction();
        return 0;
    });
    auto own = run(makeAction(uidA, { spoil, PerformerProbe::create("after the cancel") }));
    // A cancelled run still ends with 0. That the cancel took effect shows in the journal, where
    // the second task is missing.
    EXPECT_EQ(own->result(), 0);
    auto lines = m_journal.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), String("own task after the cancel")), 0);

    auto check = PerformerProbe::create("check", 0, [&](KPRuntimeActionContext&) {
        look(second);
        // Serves the run thread's loop once, so a callback left by the first run would get its
        // chance here. Without this turn the flag checked below would stay false even if the
        // callback were still waiting.
        RunLoop::current().runOnce();
        return 0;
    });
    own = run(makeAction(uidB, { check, PerformerProbe::create("last") }));
    EXPECT_EQ(own->result(), 0);
    lines = m_journal.lines();
    // The last task of the second run is reached, so the cancel request of the first run did not
    // carry over.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), String("own task last")), 1);
    EXPECT_EQ(second.thread, first.thread);
    EXPECT_EQ(first.name, String("orvex.ActionPerformer"));
    EXPECT_EQ(second.name, String("orvex.ActionPerformer"));
    EXPECT_FALSE(first.cancelled);
    EXPECT_FALSE(second.cancelled);
    EXPECT_FALSE(leftoverRan.load());
    // The expected size is measured on a plain thread rather than written down, since the default
    // differs between systems and settings.
    size_t plainStackSize = 0;
    std::thread([&] { plainStackSize = currentStackSize(); }).join();
    EXPECT_EQ(first.stackSize, plainStackSize);
    EXPECT_EQ(second.stackSize, plainStackSize);
}

TEST_F(Performer, ReservedNamesFromOutsideAreDroppedAndTheTemporaryFolderComesFromAUUID)
{
    auto outside = Dictionary::create({ { String("$uid"), Value("..") }, { String("$actionPerformType"), Value(int64_t(4)) },
        { String("orvex-root-action-uid"), Value("x") }, { String("$trackUsage"), Value(false) },
        { String("noPerformEndedFeedback"), Value("YES") }, { String("$currentTaskIndex"), Value(int64_t(3)) },
        { String("orvex-continue-loops"), Value(true) }, { String("name"), Value("kept") } });
    // Eight entries go in and one stays. The names dropped include one without a "$" or "orvex-"
    // in front, "noPerformEndedFeedback".
    auto kept = KPActionPerformer::argumentsFromOutside(outside.get());
    EXPECT_EQ(kept->count(), 1u);
    EXPECT_EQ(kept->get(String("name")), Value("kept"));

    // A link's own keys reach a run that a link started, and no run that came through another door.
    auto linkKeys = Dictionary::create(
        { { String("orvex-workflow"), Value("W") }, { String("X-Success"), Value("https://a.example/") },
            { String(" orvex-ask"), Value("no") }, { String("x-source"), Value("Caller") },
            { String("xsuccess"), Value("1") }, { String("name"), Value("kept") } });
    EXPECT_EQ(KPActionPerformer::argumentsFromOutside(linkKeys.get())->count(), 6u);
    // Six keys go in and two stay. Neither capitals, as in "X-Success", nor a leading space, as in
    // " orvex-ask", gets a link key through, while "xsuccess" without the hyphen is an ordinary
    // name and is kept.
    auto refused = KPActionPerformer::argumentsFromOutside(linkKeys.get(), KPActionPerformer::LinkKeys::Refused);
    EXPECT_EQ(refused->count(), 2u);
    EXPECT_EQ(refused->get(String("name")), Value("kept"));
    EXPECT_EQ(refused->get(String("xsuccess")), Value("1"));

    // Even a caller inside the process cannot name the run's folder or position.
    std::filesystem::path temp = m_root.path() / "Documents" / "Temp";
    std::filesystem::create_directories(temp);
    // If the run took ".." as its uid, its temporary folder would be Documents itself, and
    // clearing that folder would take this file along. The file's survival shows that the given
    // uid was not used.
    std::filesystem::path sentinel = m_root.path() / "Documents" / "keep.txt";
    std::ofstream(sentinel) << "keep";
    String sawUID;
    auto probe = PerformerProbe::create("probe", 0, [&](KPRuntimeActionContext& context) {
        sawUID = context.valueForVariable(KPVariableNames::shared().uid).string();
        // Asking for the folder gives the end of the run something to clean up; the last check of
        // this test wants it gone.
        context.temporaryFolder();
        return 0;
    });
    auto own = run(makeAction(uidA, { PerformerProbe::create("skipped?"), probe }),
        Dictionary::create({ { String("$uid"), Value("..") }, { String("$currentTaskIndex"), Value(int64_t(1)) } }));
    EXPECT_EQ(own->result(), 0);
    EXPECT_TRUE(UUID::isUUIDShaped(sawUID));
    EXPECT_TRUE(std::filesystem::exists(sentinel));
    EXPECT_TRUE(std::filesystem::exists(temp));
    // The run's folder is removed at its end, while the Temp folder around it stays for other
    // runs.
    EXPECT_FALSE(std::filesystem::exists(temp / sawUID.utf8()));
}

TEST_F(Performer, TheQueueGoesOnAfterARunThatCouldNotStartOrThrew)
{
    m_performer->setActive(true);
    // Not an action: nothing runs, and the hand-out flag is released.
    EXPECT_TRUE(m_performer->queueAction(Dictionary::create(), nullptr, nullptr, nullptr));
    auto throwing = JournalDelegate::create("thrower", m_journal);
    throwing->m_throwOnStart = true;
    // Queued before the good run, so both bad requests have to be dealt with first. If either left
    // the queue marked as busy, the run after them would not start and run() would time out.
    EXPECT_TRUE(m_performer->queueAction(makeAction(uidB, { PerformerProbe::create("never") }), nullptr, nullptr, throwing));
    auto own = run(makeAction(uidA, { PerformerProbe::create("runs") }));
    EXPECT_EQ(own->result(), 0);
    // An exception in the start callback does not cost the delegate its end callback: it is told
    // the result 1, and no task of that run is announced. The assertion guards the result, which
    // is meaningless before the end.
    ASSERT_TRUE(throwing->ended());
    EXPECT_EQ(throwing->result(), 1);
    auto lines = m_journal.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), String("thrower task never")), 0);
}

TEST_F(Performer, AnActionNamingATaskThisBuildLacksFailsAtOnceNamingIt)
{
    auto action = makeAction(uidA, { PerformerProbe::create("first") });
    // An opaque record stands in the task list for a class this build does not have. It is
    // appended to the finished workflow because makeAction takes real tasks.
    auto record = KPOpaqueRecord::create(*Dictionary::create({ { String("$class$"), Value("KPTask_EnterText") } }));
    action->runtimeTasks()->tasks()->append(Value(record));
    auto own = run(action);
    EXPECT_EQ(own->result(), 1);
    EXPECT_TRUE(own->failMessage().contains("EnterText")) << own->failMessage().utf8();
    auto lines = m_journal.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), String("own task first")), 0);
}

TEST_F(Performer, TheLaunchQuestionGatesActionsFromOutside)
{
    // Nobody can answer: the run does not start and says why, instead of waiting.
    auto action = makeAction(uidA, { PerformerProbe::create("task") });
    action->setPromptToLaunch(true);
    // No presenter is set at this point. A run that is not allowed to start still ends with 0, so
    // the message is what tells the caller why nothing happened.
    auto unanswered = run(action);
    EXPECT_EQ(unanswered->result(), 0);
    EXPECT_FALSE(unanswered->failMessage().isEmpty());

    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    struct Case {
        const char* button;
        bool runs;
    } cases[] = { { "No", false }, { "Yes", true } };
    for (const auto& c : cases) {
        // The journal is shared by all runs of the test, so the lines of this case are counted
        // from here on.
        size_t before = m_journal.lines().size();
        // The answer has to be prepared before run(), which does not return until the run has
        // ended and so leaves no moment to press a button.
        presenter->tapActionWithTitle(c.button);
        auto own = run(action);
        EXPECT_EQ(own->result(), 0);
        auto lines = m_journal.lines();
        bool ran = std::count(lines.begin() + before, lines.end(), String("own task task")) == 1;
        // The result is 0 for "No" as well as for "Yes"; whether the task was announced is what
        // separates the two.
        EXPECT_EQ(ran, c.runs) << c.button;
        auto alert = presenter->lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->message().contains("imported from another app"));
    }
    EXPECT_TRUE(presenter->failures().empty());
}

TEST_F(Performer, TheBundledSampleAddsUpItsSquares)
{
    auto store = KPActionDataSource::dataSource();
    store->installSampleActions();
    RefPtr<KPActionBase> sample = store->actionByShortUID("squares");
    ASSERT_TRUE(sample);
    auto own = run(RefPtr<KPAction>(static_cast<KPAction*>(sample.get())));
    EXPECT_EQ(own->result(), 0);
    // 1 + 4 + 9 + 16 + 25 is 55, which also takes the sample through its "more than 50" branch.
    // The value is the run's current one, saved by the delegate at the end.
    EXPECT_EQ(own->current(), Value("The squares of 1 to 5 add up to 55, more than 50."));
}

TEST_F(Performer, RunLogLinesInTheirFormsWithArgumentValuesLeftOut)
{
    auto first = PerformerProbe::create("First");
    first->setPreLog("before $(secret)");
    first->setPostLog("after");
    auto failing = PerformerProbe::create("Second", 1);
    failing->setStopActionOnFail(true);
    auto action = makeAction(uidA, { first, failing });
    action->setEnableLog(true);
    // Left in the log to show that a logged run begins with a cleared one: the exact text compared
    // below has no room for this line.
    KPLogSupport::actionLog(uidA, "from an earlier run");
    auto own = run(action, Dictionary::create({ { String("secret"), Value("hunter2") } }));
    EXPECT_EQ(own->result(), 1);
    String name = action->displayName();
    // The argument is masked in the LAUNCH line but appears in the first task's line, because that
    // task's own log text asks for $(secret). The second task has no PERFORM lines as it has no
    // log texts, and its FAIL line ends with a space because it gave no message.
    String expected = "----------\nLAUNCH [" + name + ":" + action->runtimeTasks()->expandedDisplayName()
        + "] secret=***\nPERFORM > [First] before hunter2\nPERFORM < [First] after\nFAIL [Second] \nFAIL [" + name
        + "]\n----------";
    EXPECT_EQ(KPLogSupport::actionLogContents(uidA), expected);

    // Without a log a failure writes nothing, so nothing piles up that no run would clear.
    action->setEnableLog(false);
    KPLogSupport::clearActionLog(uidA);
    run(action);
    EXPECT_TRUE(KPLogSupport::actionLogContents(uidA).isEmpty());
}

TEST_F(Performer, AFailureInsideCalledWorkflowsIsLoggedUnderItsCalls)
{
    auto deep = PerformerProbe::create("deep", 1);
    deep->setStopActionOnFail(true);
    auto workflow = [](const char* uid, RefPtr<KPTask> task) {
        auto tasks = KPTasks::tasksWithTaskArray({ std::move(task) });
        tasks->setTasksType(2);
        tasks->setUid(uid);
        return tasks;
    };
    // Gives the main workflow a name before the first call. The call saves it with the caller's
    // frame, which is where the log finds the "Main" of its first arrow.
    auto named = PerformerProbe::create("name", 0, [](KPRuntimeActionContext& context) {
        context.setValueForVariable(KPVariableNames::shared().workflowDisplayName, Value("Main"));
        return 0;
    });
    auto action = makeAction(uidA, { named, CallProbe::create("a") });
    // The main workflow calls "a", "a" calls "b", and "b" holds the failing task. CallProbe finds
    // each workflow by the uid set on it.
    action->setWorkflows(Array::create({ Value(workflow("a", CallProbe::create("b"))), Value(workflow("b", deep)) }));
    action->setEnableLog(true);
    EXPECT_EQ(run(action)->result(), 1);
    // Both saved frames name a workflow: the calls, oldest first, then the current one, two spaces deeper
    // each, and the failure at the depth of the current one.
    EXPECT_TRUE(KPLogSupport::actionLogContents(uidA).contains("\n  -> \"Main\"\n    -> \"a\"\n      -> \"b\"\n      FAIL [deep] \n"))
        << KPLogSupport::actionLogContents(uidA).utf8();
}

// Errors a task records, or assigns to "$errors" by name, follow its line once; errors that came with
// the run's arguments are dropped before the first task.
TEST_F(Performer, RecordedErrorsFollowTheLineOfTheTaskThatRecordedThem)
{
    // Wraps a step without a result into a probe that succeeds. The step is captured by value
    // because the task outlives this call. The post-log text makes each task write a "PERFORM <"
    // line for its errors to follow.
    auto probe = [](const char* title, std::function<void(KPRuntimeActionContext&)> step) {
        auto task = PerformerProbe::create(title, 0, [step](KPRuntimeActionContext& context) {
            step(context);
            return 0;
        });
        task->setPostLog("after");
        return task;
    };
    auto action = makeAction(uidA, {
        probe("records", [](KPRuntimeActionContext& context) {
            context.logError("first problem");
            context.logError("second problem");
        }),
        probe("quiet", [](KPRuntimeActionContext&) { }),
        probe("assigns", [](KPRuntimeActionContext& context) {
            context.setValueForVariable(String("$errors"), Value(Array::create({ Value("set by name") })));
        }),
        probe("quiet again", [](KPRuntimeActionContext&) { }),
    });
    action->setEnableLog(true);
    auto own = run(action, Dictionary::create({ { String("$errors"), Value(Array::create({ Value("from outside") })) } }));
    EXPECT_EQ(own->result(), 0);
    std::vector<String> performed;
    // The text before the first "PERFORM < " does not start with "[" and is skipped. The last
    // piece also carries the FINISH line, which is cut off together with the line break before it,
    // so "[quiet again] after" is expected without one.
    for (const auto& line : KPLogSupport::actionLogContents(uidA).split("PERFORM < ")) {
        if (line.startsWith("["))
            performed.push_back(line.split("\nFINISH").front());
    }
    // Several errors of one task are joined with a comma and a line break. "from outside" is
    // missing altogether, and neither quiet task repeats the errors of the one before it.
    EXPECT_EQ(performed, (std::vector<String> { "[records] after\nfirst problem,\nsecond problem\n", "[quiet] after\n",
                             "[assigns] after\nset by name\n", "[quiet again] after" }));
}

TEST_F(Performer, ALogKeepsItsNewestWholeLinesAndGoesWithItsAction)
{
    // Each line is 199 letters, a number of one to three digits and a line break, so the 400 lines
    // come to about 81,000 characters.
    String line = String(std::string(199, 'x'));
    for (int i = 0; i < 400; ++i)
        KPLogSupport::actionLog(uidB, String::number(int64_t(i)) + line);
    String log = KPLogSupport::actionLogContents(uidB);
    EXPECT_LE(log.length(), KPLogSupport::maximumLogLength);
    // The oldest line kept is whole: a number, then the line.
    int32_t firstEnd = log.find(u'\n');
    ASSERT_GT(firstEnd, 0);
    String oldest = log.substring(0, size_t(firstEnd));
    // A cut inside the letters would leave fewer than 199 of them and fail here; a cut right
    // before them would leave an empty number and fail below.
    EXPECT_TRUE(oldest.endsWith(line));
    std::string number = oldest.substring(0, oldest.length() - line.length()).utf8();
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << oldest.utf8();
    EXPECT_TRUE(log.endsWith("399" + line));

    auto store = KPActionDataSource::dataSource();
    store->installSampleActions();
    RefPtr<KPActionBase> sample = store->actionByShortUID("squares");
    ASSERT_TRUE(sample);
    KPLogSupport::actionLog(sample->uid(), "a line");
    // The reference in "sample" keeps the action alive after its removal, so its uid can still be
    // used to ask for the log.
    store->removeAction(sample, nullptr);
    EXPECT_TRUE(KPLogSupport::actionLogContents(sample->uid()).isEmpty());
}

namespace {

// Picks the titles of the tasks announced to the fixture's own delegate, starting at a journal
// position noted before the run. The prefix "own task " is 9 characters long, so "own task first"
// gives "first".
std::vector<String> tasksRun(const std::vector<String>& lines, size_t from)
{
    std::vector<String> tasks;
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].startsWith("own task "))
            tasks.push_back(lines[i].substring(9));
    }
    return tasks;
}

} // namespace

TEST_F(Performer, IncludedTasksReplaceTheirIncludeWhereItStandsAndNestedIncludesExpandToo)
{
    // Both functions build new tasks at each call, as one include expanded twice must not share
    // task objects.
    auto inner = [] { return KPTasks::tasksWithTaskArray({ PerformerProbe::create("inner") }); };
    auto outer = [inner] {
        return KPTasks::tasksWithTaskArray({ PerformerProbe::create("outer"), IncludeProbe::create("Inner", inner) });
    };
    auto inIf = KPTask_If::ifWithExpression("1 == 1", { IncludeProbe::create("Outer", outer) }, {});
    auto empty = IncludeProbe::create("Empty", [] { return KPTasks::tasksWithTaskArray({}); });
    auto action = makeAction(uidA, { PerformerProbe::create("first"), inIf, empty, PerformerProbe::create("last") });
    auto store = KPActionDataSource::dataSource();
    store->addAction(action, nullptr);
    size_t before = m_journal.lines().size();
    auto own = run(action);
    EXPECT_EQ(own->result(), 0);
    auto ran = tasksRun(m_journal.lines(), before);
    // The If and its block end, the wrappers' ends and the empty include (left in place) run as tasks too.
    std::vector<String> named;
    // Keeps the titles the test is about and drops the helper tasks around them, so the comparison
    // shows the order of the expanded tasks alone.
    std::copy_if(ran.begin(), ran.end(), std::back_inserter(named), [](const String& title) {
        return title == "first" || title == "outer" || title == "inner" || title == "last" || title == "Empty";
    });
    EXPECT_EQ(named, (std::vector<String> { "first", "outer", "inner", "Empty", "last" }));
    // The run worked on its own copy: the stored action still holds its includes.
    RefPtr<KPActionBase> stored = store->actionByUID(uidA);
    ASSERT_TRUE(stored);
    auto tasks = static_cast<KPAction*>(stored.get())->runtimeTasks()->flattenedTasks();
    // The two are "Outer", found inside the If by the flattened list, and "Empty". "Inner" is not
    // counted, as it exists just in what the source of "Outer" returns.
    EXPECT_EQ(std::count_if(tasks.begin(), tasks.end(), [](const auto& task) { return task->isKindOf(IncludeProbe::staticClass()); }), 2);
}

TEST_F(Performer, AnIncludeThatFindsNothingOrIncludesItselfFailsTheRunBeforeAnyTask)
{
    struct Case {
        const char* name;
        std::function<RefPtr<KPTask>()> include;
        const char* message;
    };
    // Includes itself through a second action, without end unless the engine sees the cycle.
    std::function<RefPtr<KPTasks>()> selfB;
    // The two functions refer to each other by reference, and selfB is filled in before either is
    // called. Each call makes new probes, so no task object turns up twice in the cycle.
    std::function<RefPtr<KPTasks>()> selfA = [&] { return KPTasks::tasksWithTaskArray({ IncludeProbe::create("B", selfB) }); };
    selfB = [&] { return KPTasks::tasksWithTaskArray({ PerformerProbe::create("b"), IncludeProbe::create("A", selfA) }); };
    Case cases[] = {
        { "missing", [] { return IncludeProbe::create("Gone", nullptr); }, "Unable to include tasks from: 'Gone'" },
        { "itself", [&] { return IncludeProbe::create("A", selfA); }, "Unable to include tasks from: 'A'. It includes itself." },
    };
    for (const auto& c : cases) {
        size_t before = m_journal.lines().size();
        auto own = run(makeAction(uidA, { PerformerProbe::create("first"), c.include() }));
        EXPECT_EQ(own->result(), 1) << c.name;
        EXPECT_EQ(own->failMessage(), String(c.message)) << c.name;
        // Even "first", which stands before the include, has not run: includes are resolved before
        // the run's first task.
        EXPECT_TRUE(tasksRun(m_journal.lines(), before).empty()) << c.name;
    }
}

TEST_F(Performer, OtherWorkflowsRunOnlyWhenCalledAndAFailureInsideOneReturnsToTheCaller)
{
    auto failing = PerformerProbe::create("called fails", 1);
    // With the flag off, the failure ends the called workflow but not the run. "after the failure"
    // is left out, "back" runs in the caller, and the run ends with 0.
    failing->setStopActionOnFail(false);
    auto called = KPTasks::tasksWithTaskArray({ failing, PerformerProbe::create("after the failure") });
    called->setTasksType(2);
    called->setUid("called");
    called->setDisplayName("Called");
    auto other = KPTasks::tasksWithTaskArray({ PerformerProbe::create("never called") });
    other->setTasksType(2);
    other->setUid("other");

    struct Case {
        const char* name;
        std::vector<RefPtr<KPTask>> main;
        std::vector<String> expected;
    } cases[] = {
        { "not called", { PerformerProbe::create("main") }, { "main", "STOP" } },
        { "called", { CallProbe::create("called"), PerformerProbe::create("back") },
            { "call", "Called", "called fails", "}", "back", "STOP" } },
    };
    for (auto& c : cases) {
        auto action = makeAction(uidA, c.main);
        action->setWorkflows(Array::create({ Value(called), Value(other) }));
        size_t before = m_journal.lines().size();
        auto own = run(action);
        EXPECT_EQ(own->result(), 0) << c.name;
        // "STOP" and "}" are not among the tasks given to the action. "STOP" follows the main
        // tasks, so the run does not fall through into the workflows behind them, and "}" closes
        // the called workflow before the return to its caller.
        EXPECT_EQ(tasksRun(m_journal.lines(), before), c.expected) << c.name;
        // The stored action gains nothing.
        EXPECT_EQ(action->runtimeTasks()->tasks()->count(), c.main.size()) << c.name;
    }
}

namespace {

// Records what the performer shows, for the shared display and for each display it makes.
class RecordingDisplay final : public KPProgressDisplay {
public:
    void setTitle(const String& title) override { add("title " + title); }
    void setSubTitle(const String& subtitle) override { add("subtitle " + subtitle); }
    void show() override { add("show"); }
    void hide() override { add("hide"); }
    void done() override { add("done"); }
    void failed() override { add("failed"); }
    std::vector<String> calls() const
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

private:
    void add(String call)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_lock;
    std::vector<String> m_calls;
};

// Puts recording displays in place of the real ones for the length of a scope. The factory hands
// out the same object each time, so the calls to every display the performer makes gather in one
// list. It refers to this object, so the destructor has to take it out again.
class InstalledDisplays {
public:
    InstalledDisplays()
    {
        KPProgressDisplay::install(shared, [this] { return made; });
    }
    ~InstalledDisplays() { KPProgressDisplay::install(nullptr, nullptr); }
    RefPtr<RecordingDisplay> shared = make<RecordingDisplay>();
    RefPtr<RecordingDisplay> made = make<RecordingDisplay>();
};

} // namespace

TEST_F(Performer, TheGuardWarnsOfWaitingRunsAndOffersToStopALongBackgroundRun)
{
    // From here on the performer's timers move when the test advances the clock: by 5 s, 10 s and
    // 15 s, which makes 5, 15 and 30 s after the start.
    OrvexTest::VirtualClock clock(OrvexTest::utc(2026, 3, 10, 12, 0, 0));
    InstalledDisplays displays;
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    std::atomic<bool> holding { false };
    auto hold = PerformerProbe::create("hold", 0, [&](KPRuntimeActionContext&) {
        // Tells the test that the background run is under way. The foreground request is queued
        // after that, so it is certain to find the performer busy.
        holding = true;
        RunLoop::main().wake();
        // Held until the guard stops the run (with a real bound, so a fault cannot hang the suite).
        for (int i = 0; i < 20000 && !Thread::isCurrentCancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    auto background = makeAction(uidA, { hold, PerformerProbe::create("after the hold") });
    // A second workflow of the background type. It is not run here; the test looks at whether
    // stopping the run for good switches it off in the stored action.
    auto backgroundWorkflow = KPTasks::tasksWithTaskArray({ PerformerProbe::create("scheduled") });
    backgroundWorkflow->setTasksType(8);
    background->setWorkflows(Array::create({ Value(backgroundWorkflow) }));
    background->setSkipActionPerformerPlaceHolder(true);
    auto store = KPActionDataSource::dataSource();
    store->addAction(background, nullptr);
    auto foreground = makeAction(uidB, { PerformerProbe::create("foreground") });
    foreground->setSkipActionPerformerPlaceHolder(true);

    auto backgroundDelegate = JournalDelegate::create("background", m_journal);
    auto foregroundDelegate = JournalDelegate::create("foreground", m_journal);
    m_performer->setActive(true);
    // The perform type 4 makes this a background run, although the main workflow has the ordinary
    // type.
    ASSERT_TRUE(m_performer->queueAction(background, Dictionary::create({ { String("$actionPerformType"), Value(int64_t(4)) } }), nullptr, backgroundDelegate));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return holding.load(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(m_performer->queueAction(foreground, nullptr, nullptr, foregroundDelegate));
    RunLoop::main().runOnce();

    // The foreground run has waited 5 s: the next tick of the 1 s timer gives the warning.
    Clock::advance(std::chrono::seconds(5));
    RunLoop::main().runOnce();
    EXPECT_EQ(displays.shared->calls(), (std::vector<String> { "title " + background->displayName(), "subtitle Waiting for background action...", "show" }));

    // 15 s after the start: the offer to stop it; "No" asks again 15 s later.
    presenter->tapActionWithTitle("No");
    Clock::advance(std::chrono::seconds(10));
    // Waits until the alert has been both shown and closed. The last alert alone would not do, as
    // it is set while the question is still open.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return presenter->lastAlert() && !m_performer->terminateBackgroundActionAlertController(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(presenter->lastAlert()->message().contains("running in background for quite a long time"));
    EXPECT_FALSE(backgroundDelegate->ended());
    // Both answers are prepared before the clock moves: "Yes" for the question that comes back at
    // 30 s, then "OK" for the notice that follows it.
    presenter->tapActionWithTitle("Yes");
    // The foreground run waits until the alert that follows is closed.
    presenter->tapActionWithTitle("OK");
    Clock::advance(std::chrono::seconds(15));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return backgroundDelegate->ended() && foregroundDelegate->ended(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(presenter->lastAlert()->message().contains("has been disallowed to run in background"));

    // Stopped after the task in progress; the action's background workflow is switched off.
    auto lines = m_journal.lines();
    // Agreeing cancels the run's thread, which the holding task notices. The run then ends without
    // starting its next task.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), String("background task after the hold")), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), String("foreground task foreground")), 1);
    RefPtr<KPActionBase> stored = store->actionByUID(uidA);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(static_cast<KPAction*>(stored.get())->backgroundWorkflow()->disabled());
    // The end of the background run hid the warning; only the foreground run gave end feedback.
    // Bounded in real time: the virtual clock does not move on its own.
    EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(),
        [&] { return displays.made->calls().size() >= 2 && displays.shared->calls().back() == "hide"; }));
    EXPECT_EQ(displays.shared->calls().back(), String("hide"));
    EXPECT_EQ(displays.made->calls(), (std::vector<String> { "show", "done" }));
}

TEST_F(Performer, TheAccessAlertGrantsForGoodOrForThisRunOnly)
{
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    auto store = KPActionDataSource::dataSource();
    // "Grant" lets the run succeed in both cases; the delegate's answer decides whether the grant
    // is also written to the stored action. "Deny" fails the run even though the delegate would
    // agree.
    struct Case {
        const char* button;
        bool delegateAgrees;
        bool grantedInStore;
        int64_t result;
    } cases[] = {
        { "Deny", true, false, 1 },
        { "Grant", false, false, 0 },
        { "Grant", true, true, 0 },
    };
    for (const auto& c : cases) {
        auto action = makeAction(uidA, { make<AccessProbe>() });
        action->setSkipActionPerformerPlaceHolder(true);
        store->addAction(action, nullptr);
        // The test queues the action itself instead of calling run(), because the delegate's
        // answer has to be set before the run starts.
        auto delegate = JournalDelegate::create("own", m_journal);
        delegate->m_grants = c.delegateAgrees;
        size_t before = presenter->presentedAlerts().size();
        presenter->tapActionWithTitle(c.button);
        // Without the access the task fails, telling why.
        if (c.result == 1)
            presenter->tapActionWithTitle("OK");
        m_performer->setActive(true);
        ASSERT_TRUE(m_performer->queueAction(action, nullptr, nullptr, delegate));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended(); }, std::chrono::seconds(20)));
        auto alerts = presenter->presentedAlerts();
        ASSERT_GT(alerts.size(), before);
        // The first alert of this case stands at the position counted before the run. After a
        // denial a second one follows, which tells of the failed task.
        EXPECT_TRUE(alerts[before]->message().startsWith("The action requires access for the following services:\n")) << c.button;
        EXPECT_EQ(delegate->result(), c.result) << c.button;
        RefPtr<KPActionBase> stored = store->actionByUID(uidA);
        auto granted = static_cast<KPAction*>(stored.get())->accessGranted();
        EXPECT_EQ(granted && granted->count() > 0, c.grantedInStore) << c.button << c.delegateAgrees;
        // Each case uses the same uid. Removing the action keeps a grant stored by one case from
        // answering the question of the next.
        store->removeAction(stored, nullptr);
        RunLoop::main().runUntil([&] { return !m_performer->queue().performInProgress(); }, std::chrono::seconds(5));
    }
    EXPECT_TRUE(presenter->failures().empty());
}

TEST_F(Performer, UsageCountsFinishedRunsAndFailedOnesOnlyWhenAsked)
{
    auto favorites = make<CountingFavorites>();
    KPFavoritesProvider::setFavorites(favorites);
    struct Case {
        const char* name;
        int32_t taskResult;
        bool countFailed;
        // An empty value means that the argument is not passed at all, which is the case in which
        // usage is tracked. A false in "$trackUsage" turns the counting off even for a success.
        Value trackUsage;
        bool counted;
    } cases[] = {
        { "success", 0, false, Value(), true },
        { "finished by a stop", 4, false, Value(), true },
        { "failed", 1, false, Value(), false },
        { "failed, counted", 1, true, Value(), true },
        { "not tracked", 0, false, Value(false), false },
    };
    for (const auto& c : cases) {
        KPSettings::getInstance().setCountFailedActions(c.countFailed);
        favorites->uses.clear();
        auto arguments = Dictionary::create();
        if (c.trackUsage)
            arguments->set("$trackUsage", c.trackUsage);
        run(makeAction(uidA, { PerformerProbe::create("task", c.taskResult) }), arguments);
        EXPECT_EQ(favorites->uses.size(), c.counted ? 1u : 0u) << c.name;
    }
    // The settings and the favourites provider are shared by the whole process, so both are put
    // back for the tests that follow.
    KPSettings::getInstance().setCountFailedActions(false);
    KPFavoritesProvider::setFavorites(nullptr);
}

TEST_F(Performer, AParkedRunIsTheLastActionAndKeepsItsPosition)
{
    auto park = PerformerProbe::create("park", 3, [](KPRuntimeActionContext& context) {
        context.setHibernateAction(true);
        return 3;
    });
    auto own = run(makeAction(uidA, { park, PerformerProbe::create("later") }));
    // 3 is the result of a parked run: it has ended for the performer and its delegates, but its
    // state is kept in a file.
    EXPECT_EQ(own->result(), 3);
    ASSERT_TRUE(UUID::isUUIDShaped(own->uid()));
    // What is remembered is the uid of the run, not that of the action, and the same uid names the
    // file read below.
    EXPECT_EQ(KPSettings::getInstance().lastActionUUID(), own->uid());
    auto parked = KPRuntimeActionContext::loadFromFile(own->uid());
    ASSERT_TRUE(parked);
    EXPECT_EQ(parked->currentTaskIndex(), 1);
    EXPECT_FALSE(parked->valueForVariable("$actionEditor"));
}

TEST_F(Performer, ARunParkedInsideALoopResumesFromItsFileAndFinishes)
{
    KPSettings::getInstance().setPromptToResumeActions(false);
    // Adds 1 to "i" at each pass. From 0 the traced values are 1, 2 and 3; the run parks at 2, and
    // after the third pass 3 < 3 is false and the loop ends.
    auto counter = KPTask::newTask<KPTask_Evaluate>(1);
    counter->setDefaultValue(Value("$(i) + 1"));
    counter->setLocalOutVariable("i");
    struct Case {
        const char* name;
        RefPtr<KPTask> loop;
        RefPtr<Dictionary> arguments;
        const char* parkedTrace;
        const char* finishedTrace;
    } cases[] = {
        { "for each", KPTask_ForEach::forEachWithLoopVariable("x", "items", { ResumeProbe::create("x") }),
            Dictionary::create({ { String("items"), Value(Array::create({ Value("a"), Value("b"), Value("c") })) }, { String("parkAt"), Value("b") } }),
            "a,b", "a,b,c" },
        // Over the run's input, which its passes replace with each element.
        { "for each over the input", KPTask_ForEach::forEachWithLoopVariable("x", "", { ResumeProbe::create("x") }),
            Dictionary::create({ { String("$in"), Value(Array::create({ Value("a"), Value("b"), Value("c") })) }, { String("parkAt"), Value("b") } }),
            "a,b", "a,b,c" },
        { "while", KPTask_While::whileWithExpression("$(i) < 3", { counter, ResumeProbe::create("i") }),
            Dictionary::create({ { String("i"), Value(int64_t(0)) }, { String("parkAt"), Value("2") } }), "1,2", "1,2,3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops traces left from the case before, so what is collected below belongs to this run.
        ResumeProbe::takeFinishedTraces();
        auto own = run(makeAction(uidA, { c.loop, ResumeProbe::create("done") }), c.arguments);
        ASSERT_EQ(own->result(), 3);
        auto parked = KPRuntimeActionContext::loadFromFile(own->uid());
        ASSERT_TRUE(parked);
        // Read from the file before the resume: the parking pass is already part of the trace.
        EXPECT_EQ(parked->valueForVariable(String("trace")), Value(c.parkedTrace));

        // The link another app sends back resumes the run after the parking task: the loop's block end.
        m_performer->setActive(true);
        EXPECT_TRUE(m_performer->queueActionURL(URL::create("orvex://resumeAction?orvex-session=" + own->uid())));
        std::vector<String> finished;
        // Taking the traces empties their list, so they are gathered in a local vector while the
        // loop is served. Comparing the vector then also shows that the run finished once and
        // repeated no pass.
        EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] {
            for (auto& trace : ResumeProbe::takeFinishedTraces())
                finished.push_back(trace);
            return !finished.empty();
        }));
        EXPECT_EQ(finished, (std::vector<String> { c.finishedTrace }));
        EXPECT_FALSE(FileSystem::fileExists(KPRuntimeActionContext::runtimeContextFile(own->uid())));
        // The closing task reports its trace before the run is fully over. The next case must not
        // start until the queue has been released.
        EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return !m_performer->queue().performInProgress(); }));
    }
}
