// The task base: the perform contract with workers, the wait/resume pair, messages and questions while a
// run waits (and where nothing can be shown), the access check and the one-task run.

#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTaskWorker.h"
#include "engine/KPTasks.h"
#include "engine/KPURLHandler.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/UITestSupport.h"
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;

// A task kind whose work lies outside: found through the class named after it with "Worker" appended.
class WorkerTestTask final : public KPTask {
    ORVEX_OBJECT(WorkerTestTask, KPTask)
public:
    Orvex::String taskFunctionName() const override { return "workerTest"; }
    Orvex::RefPtr<Orvex::Set> accessRequired() const override { return Orvex::Set::create({ 0, 2 }); }
};
ORVEX_DEFINE_CLASS(WorkerTestTask)

class WorkerTestTaskWorker final : public Object, public KPTaskWorker {
    ORVEX_OBJECT(WorkerTestTaskWorker, Object)
public:
    void performTask(KPTask&, const RefPtr<KPRuntimeActionContext>& context, const Value&) override
    {
        context->setTaskResult(2);
    }
};
ORVEX_DEFINE_CLASS(WorkerTestTaskWorker)

class RegisteredWorker final : public Object, public KPTaskWorker {
    ORVEX_OBJECT(RegisteredWorker, Object)
public:
    void performTask(KPTask& task, const RefPtr<KPRuntimeActionContext>& context, const Value&) override
    {
        task.setPostLog("worked");
        context->setTaskResult(4);
    }
};
ORVEX_DEFINE_CLASS(RegisteredWorker)

namespace {

class TaskBase : public OrvexTest::ScriptedUITest {
protected:
    void SetUp() override
    {
        ScriptedUITest::SetUp();
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPSystemActionContext::reset();
    }
    void TearDown() override
    {
        KPSystemActionContext::reset();
        unsetenv("ORVEX_HOME");
        ScriptedUITest::TearDown();
    }

    // A task in the main workflow (or one of the given type) of an action whose log is on.
    RefPtr<KPTask> taskInAction(int64_t tasksType = 1)
    {
        auto task = make<KPTask>();
        auto workflow = KPTasks::tasksWithTaskArray({ task });
        workflow->setTasksType(tasksType);
        if (tasksType == 1) {
            action = KPAction::actionWithUid("A", "Action", nullptr, -1, nullptr, workflow, nullptr);
        } else {
            action = KPAction::actionWithUid("A", "Action", nullptr, -1);
            action->addWorkflow(workflow);
        }
        action->setEnableLog(true);
        workflow->setAction(action.get());
        return task;
    }

    RefPtr<KPRuntimeActionContext> runContext(int64_t performType = 1)
    {
        auto context = KPRuntimeActionContext::initWithAction(action);
        context->setValueForVariable("$actionPerformType", performType);
        return context;
    }

    // Runs the body on a thread of its own, as a run would, while the test serves the main loop.
    template<typename Body>
    void onRunThread(Body body)
    {
        std::atomic<bool> finished { false };
        std::thread thread([&] {
            body();
            finished = true;
            RunLoop::main().wake();
        });
        EXPECT_TRUE(runUntil([&] { return finished.load(); }));
        thread.join();
    }

    RefPtr<KPAction> action;

private:
    OrvexTest::TemporaryDirectory m_root;
};

} // namespace

TEST_F(TaskBase, PerformPassesTheResultOnOrHandsOverToAWorker)
{
    auto context = make<KPRuntimeActionContext>();
    context->setTaskResult(1);
    auto plain = make<KPTask>();
    EXPECT_EQ(plain->perform(context, {}), 1);
    EXPECT_EQ(plain->runtimeContext(), context);
    plain->setCompletion([] { });
    plain->cleanupAfterPerform();
    EXPECT_FALSE(plain->runtimeContext());
    EXPECT_FALSE(plain->completion());

    // No task class of the framework has a worker.
    for (const ClassInfo* info : ClassInfo::allClasses()) {
        if (!info->isSubclassOf(KPTask::staticClass()) || !info->canMake() || info == &WorkerTestTask::staticClass())
            continue;
        RefPtr<Object> task = info->make();
        EXPECT_FALSE(KPTask::createTaskWorker(*static_cast<KPTask*>(task.get()))) << info->name().utf8();
    }

    auto named = make<WorkerTestTask>();
    EXPECT_EQ(named->perform(context, {}), 2);
    KPTask::registerTaskWorkerClass(RegisteredWorker::staticClass(), WorkerTestTask::staticClass());
    EXPECT_EQ(named->perform(context, {}), 4);
    EXPECT_EQ(named->postLog(), "worked");
    EXPECT_FALSE(named->createDynamicTaskEditorExtension({}));
}

TEST_F(TaskBase, AResumeBeforeTheWaitIsKept)
{
    auto task = make<KPTask>();
    task->resume();
    task->wait();
    std::thread resumer([&] { task->resume(); });
    task->wait();
    resumer.join();
}

TEST_F(TaskBase, MessagesWaitForTheirAnswer)
{
    auto task = taskInAction();
    task->setRuntimeContext(runContext());
    presenter->tapActionWithTitle("OK");
    onRunThread([&] { task->showMessageWithTitleAndWait("", "Something went wrong"); });
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->title(), "Error");
    EXPECT_EQ(presenter->lastAlert()->message(), "Something went wrong");
    EXPECT_TRUE(task->postLog().isNull());

    std::atomic<int32_t> answer { 0 };
    presenter->tapActionWithTitle("No");
    bool asked = false;
    onRunThread([&] { asked = task->showQuestionWithTitleAndWait("Go on?", "Really", [&](int32_t option) { answer = option; }); });
    EXPECT_TRUE(asked);
    EXPECT_EQ(answer, 4);
}

TEST_F(TaskBase, RunsThatShowNothingLogTheirMessagesAndDoNotWait)
{
    struct Case {
        int64_t performType;
        int64_t tasksType;
        bool presenter;
    };
    const Case cases[] = { { 4, 1, true }, { 1, 128, true }, { 1, 1, false } };
    for (const auto& test : cases) {
        auto task = taskInAction(test.tasksType);
        task->setRuntimeContext(runContext(test.performType));
        if (!test.presenter)
            Presenter::setCurrent(nullptr);
        EXPECT_EQ(task->canShowMessage(), test.performType == 1 && test.tasksType == 1);
        // Nothing serves the main loop here: a wait would never end.
        task->showMessageWithTitleAndWait("Title", "first");
        task->showMandatoryMessageAndWait();
        EXPECT_EQ(task->postLog(), "MESSAGE('Title'|'first)'\nMESSAGE(''|'Mandatory task produced no result)'")
            << test.performType << " " << test.tasksType;
        EXPECT_EQ(task->runtimeContext()->failMessage(), "Mandatory task produced no result");
        EXPECT_FALSE(task->showQuestionWithTitleAndWait("Go on?", "Really", [](int32_t) { }));
        Presenter::setCurrent(presenter);
    }

    // Without the action's log the message is dropped.
    auto quiet = taskInAction(128);
    action->setEnableLog(false);
    quiet->showMessageWithTitleAndWait("Title", "dropped");
    EXPECT_TRUE(quiet->postLog().isNull());
}

TEST_F(TaskBase, AccessThatTheActionWasNotGrantedIsListed)
{
    auto task = make<WorkerTestTask>();
    auto owner = KPAction::actionWithUid("A", "Action", nullptr, -1);
    owner->setAccessGranted(Array::create({ 0 }));
    task->setAction(owner.get());
    auto missing = Array::create();
    EXPECT_FALSE(task->checkAccessGranted(*missing));
    EXPECT_EQ(missing->count(), 1u);
    EXPECT_EQ(missing->at(0), Value(2));
    owner->setAccessGranted(Array::create({ 2, 0 }));
    missing->removeAll();
    EXPECT_TRUE(task->checkAccessGranted(*missing));
    EXPECT_TRUE(make<KPTask>()->checkAccessGranted(*missing));
}

TEST_F(TaskBase, OneTaskRunsOnAThreadOfTheirOwn)
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int32_t result = -1;
    Value current;
    String threadName;
    auto task = make<KPTask>();
    task->performSingleTask({}, Dictionary::create({ { "$current", "shared text" } }),
        [&](int32_t code, const RefPtr<KPRuntimeActionContext>& context) {
            std::lock_guard guard(lock);
            result = code;
            current = context->valueForVariable("$current");
            threadName = Thread::currentName();
            finished = true;
            done.notify_all();
        });
    std::unique_lock wait(lock);
    ASSERT_TRUE(done.wait_for(wait, std::chrono::seconds(5), [&] { return finished; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(current, Value("shared text"));
    EXPECT_EQ(threadName, "singleTaskPerformer");
}

TEST_F(TaskBase, TheURLHandlerIsTheLastInstalled)
{
    struct Handler final : KPURLHandler {
        void openURL(const String&, KPTask*, const String&) override { }
    };
    Handler first;
    Handler second;
    KPTask::setURLHandler(&first);
    KPTask::setURLHandler(&second);
    EXPECT_EQ(KPTask::urlHandler(), &second);
    KPTask::setURLHandler(nullptr);
    EXPECT_FALSE(KPTask::urlHandler());
}
