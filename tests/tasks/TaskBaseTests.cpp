// The task base: the perform contract with workers, the wait/resume pair, messages and questions while a
// run waits (and where nothing can be shown), the access check, the one-task run and opening links.

#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTaskWorker.h"
#include "engine/KPTasks.h"
#include "engine/KPURLHandler.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "net/URL.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "services/KPAppDirectory.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/UITestSupport.h"
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace Orvex;

// A task kind whose work lies outside: found through the class named after it with "Worker" appended.
class WorkerTestTask final : public KPTask {
    ORVEX_OBJECT(WorkerTestTask, KPTask)
public:
    Orvex::String taskFunctionName() const override { return "workerTest"; }
    // Two accesses are required so that the access test can grant one of them and find the other
    // listed as missing.
    Orvex::RefPtr<Orvex::Set> accessRequired() const override { return Orvex::Set::create({ 0, 2 }); }
};
ORVEX_DEFINE_CLASS(WorkerTestTask)

class WorkerTestTaskWorker final : public Object, public KPTaskWorker {
    ORVEX_OBJECT(WorkerTestTaskWorker, Object)
public:
    // A worker returns nothing: it leaves its result in the context, and perform() passes on what
    // it finds there.
    void performTask(KPTask&, const RefPtr<KPRuntimeActionContext>& context, const Value&) override
    {
        context->setTaskResult(KPTaskResult::Cancelled);
    }
};
ORVEX_DEFINE_CLASS(WorkerTestTaskWorker)

class RegisteredWorker final : public Object, public KPTaskWorker {
    // Its name does not follow the worker naming rule, so it is used only after it has been
    // registered for a task class.
    ORVEX_OBJECT(RegisteredWorker, Object)
public:
    void performTask(KPTask& task, const RefPtr<KPRuntimeActionContext>& context, const Value&) override
    {
        // Leaves a trace on the task itself, which shows that the worker was given the very task
        // that is being performed.
        task.setPostLog("worked");
        context->setTaskResult(KPTaskResult::StoppedAsSuccess);
    }
};
ORVEX_DEFINE_CLASS(RegisteredWorker)

namespace {

// Gives each test a home folder of its own, a scripted presenter and helpers to build an action
// with one task and a run context for it. The contexts handed out are collected, because a task
// may hold its context while the context holds the action that owns the task. TearDown breaks that
// ring.
class TaskBase : public OrvexTest::ScriptedUITest {
protected:
    void SetUp() override
    {
        ScriptedUITest::SetUp();
        // Set before the system context is reset, so that a context made from here on belongs to
        // this test's folder.
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPSystemActionContext::reset();
    }
    void TearDown() override
    {
        // Ends the runs as the performer does: a task that kept its run context is let go with the action.
        for (const auto& context : m_contexts)
            context->setAction(nullptr);
        // Dropped while the variable still points to the temporary folder, so that the next test
        // does not inherit this one's context.
        KPSystemActionContext::reset();
        unsetenv("ORVEX_HOME");
        ScriptedUITest::TearDown();
    }

    // A task in the main workflow (or one of the given type) of an action whose log is on.
    RefPtr<KPTask> taskInAction(int64_t tasksType = 1)
    {
        auto task = make<KPTask>();
        // Type 1 is the main workflow and is handed over when the action is made. A workflow of
        // another type is added to an action that was made without one.
        auto workflow = KPTasks::tasksWithTaskArray({ task });
        workflow->setTasksType(tasksType);
        if (tasksType == 1) {
            action = KPAction::actionWithUid("A", "Action", nullptr, -1, nullptr, workflow, nullptr);
        } else {
            action = KPAction::actionWithUid("A", "Action", nullptr, -1);
            action->addWorkflow(workflow);
        }
        action->setEnableLog(true);
        // The action is held by the fixture's member, and the workflow gets a plain pointer to it.
        // A later call replaces that member, so tasks from an earlier call should not be used
        // after it.
        workflow->setAction(action.get());
        return task;
    }

    // Call taskInAction() first, since the context is made for the action it leaves in the member.
    // The perform type defaults to 1, which lets messages be shown.
    RefPtr<KPRuntimeActionContext> runContext(int64_t performType = 1)
    {
        auto context = KPRuntimeActionContext::initWithAction(action);
        context->setValueForVariable("$actionPerformType", performType);
        m_contexts.push_back(context);
        return context;
    }

    // Runs the body on a thread of its own, as a run would, while the test serves the main loop.
    template<typename Body>
    void onRunThread(Body body)
    {
        // The flag is set before the main loop is woken. In the other order the loop could wake,
        // find the flag still false and go back to sleep.
        std::atomic<bool> finished { false };
        std::thread thread([&] {
            body();
            finished = true;
            RunLoop::main().wake();
        });
        // Serves the main loop until the body has returned. Alerts that the body waits for are
        // shown and answered during this time.
        EXPECT_TRUE(runUntil([&] { return finished.load(); }));
        thread.join();
    }

    RefPtr<KPAction> action;

private:
    OrvexTest::TemporaryDirectory m_root;
    std::vector<RefPtr<KPRuntimeActionContext>> m_contexts;
};

} // namespace

TEST_F(TaskBase, PerformPassesTheResultOnOrHandsOverToAWorker)
{
    auto context = make<KPRuntimeActionContext>();
    // Put there in advance to show that a task without a worker returns whatever the context
    // already holds.
    context->setTaskResult(KPTaskResult::Failed);
    auto plain = make<KPTask>();
    EXPECT_EQ(plain->perform(context, {}), KPTaskResult::Failed);
    // The task keeps the context after perform() has returned. It is cleanupAfterPerform() that
    // lets go of both the context and the completion.
    EXPECT_EQ(plain->runtimeContext(), context);
    plain->setCompletion([] { });
    plain->cleanupAfterPerform();
    EXPECT_FALSE(plain->runtimeContext());
    EXPECT_FALSE(plain->completion());

    // No task class of the framework has a worker.
    for (const ClassInfo* info : ClassInfo::allClasses()) {
        // Passes over classes that are not tasks or cannot be made, and the one test class that
        // does have a worker by its name. The subclass check also makes the cast below valid.
        if (!info->isSubclassOf(KPTask::staticClass()) || !info->canMake() || info == &WorkerTestTask::staticClass())
            continue;
        RefPtr<Object> task = info->make();
        EXPECT_FALSE(KPTask::createTaskWorker(*static_cast<KPTask*>(task.get()))) << info->name().utf8();
    }

    auto named = make<WorkerTestTask>();
    // No worker is registered yet, so the one whose class name is the task's with "Worker"
    // appended is found, and its Cancelled comes back.
    EXPECT_EQ(named->perform(context, {}), KPTaskResult::Cancelled);
    // A registered class takes precedence over the one found by name. The registration is not
    // undone here, so it holds for the rest of the process.
    KPTask::registerTaskWorkerClass(RegisteredWorker::staticClass(), WorkerTestTask::staticClass());
    EXPECT_EQ(named->perform(context, {}), KPTaskResult::StoppedAsSuccess);
    EXPECT_EQ(named->postLog(), "worked");
    EXPECT_FALSE(named->createDynamicTaskEditorExtension({}));
}

TEST_F(TaskBase, AResumeBeforeTheWaitIsKept)
{
    auto task = make<KPTask>();
    auto wait = [&] { task->wait(); };
    auto resume = [&] { task->resume(); };
    task->resume();
    // The earlier resume is used up by this wait, which is why the next one blocks.
    EXPECT_TRUE(OrvexTest::returnsWithin(wait, resume));
    // Without a resume the next wait blocks until one comes from another thread.
    EXPECT_FALSE(OrvexTest::returnsWithin(wait, resume, std::chrono::milliseconds(50)));
    // It does not matter whether this thread resumes before or after the wait has begun, because
    // an early resume is kept.
    std::thread resumer(resume);
    EXPECT_TRUE(OrvexTest::returnsWithin(wait, resume));
    resumer.join();
}

TEST_F(TaskBase, MessagesWaitForTheirAnswer)
{
    auto task = taskInAction();
    task->setRuntimeContext(runContext());
    // Scripted before the message is shown: the run thread blocks until the alert is answered, so
    // there would be no later moment to do it.
    presenter->tapActionWithTitle("OK");
    onRunThread([&] { task->showMessageWithTitleAndWait("", "Something went wrong"); });
    ASSERT_TRUE(presenter->lastAlert());
    // An empty title is replaced by "Error".
    EXPECT_EQ(presenter->lastAlert()->title(), "Error");
    EXPECT_EQ(presenter->lastAlert()->message(), "Something went wrong");
    // A message that could be shown is not written to the log as well.
    EXPECT_TRUE(task->postLog().isNull());

    std::atomic<int32_t> answer { 0 };
    presenter->tapActionWithTitle("No");
    bool asked = false;
    // The return value says that the question was shown. The answer itself comes through the
    // callback, which gets 4 for "No".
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
    // Each row takes away one thing that a message needs: a perform type that allows it, the main
    // workflow, or a presenter.
    const Case cases[] = { { 4, 1, true }, { 1, 128, true }, { 1, 1, false } };
    for (const auto& test : cases) {
        auto task = taskInAction(test.tasksType);
        task->setRuntimeContext(runContext(test.performType));
        if (!test.presenter)
            Presenter::setCurrent(nullptr);
        // The answer rests on the perform type and the workflow type alone. In the last row it is
        // true although there is no presenter, and yet the message below is logged and not waited
        // for.
        EXPECT_EQ(task->canShowMessage(), test.performType == 1 && test.tasksType == 1);
        // Nothing serves the main loop here: a wait would never end.
        task->showMessageWithTitleAndWait("Title", "first");
        task->showMandatoryMessageAndWait();
        // Entries are joined by a line break in the order of the calls. The mandatory message has
        // no title, so its first part is empty.
        EXPECT_EQ(task->postLog(), "MESSAGE('Title'|'first)'\nMESSAGE(''|'Mandatory task produced no result)'")
            << test.performType << " " << test.tasksType;
        // The later message has replaced "first" as the fail message, whereas the log keeps both.
        EXPECT_EQ(task->runtimeContext()->failMessage(), "Mandatory task produced no result");
        // False tells the caller that nobody was asked, so it must not count on an answer.
        EXPECT_FALSE(task->showQuestionWithTitleAndWait("Go on?", "Really", [](int32_t) { }));
        // Put back for the next row and for the quiet task below, which is kept from showing its
        // message by its workflow type and not by a missing presenter.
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
    // The task gets a plain pointer to its action, so this reference has to stay for as long as
    // the task is asked.
    auto owner = KPAction::actionWithUid("A", "Action", nullptr, -1);
    // The task requires 0 and 2 and is granted 0, so 2 is what the list of missing accesses must
    // hold.
    owner->setAccessGranted(Array::create({ 0 }));
    task->setAction(owner.get());
    auto missing = Array::create();
    EXPECT_FALSE(task->checkAccessGranted(*missing));
    EXPECT_EQ(missing->count(), 1u);
    EXPECT_EQ(missing->at(0), Value(2));
    // Granted in another order than they are required: what counts is that each one is there.
    owner->setAccessGranted(Array::create({ 2, 0 }));
    // The array is used again, so it is emptied to start the next check without the 2 from the
    // first.
    missing->removeAll();
    EXPECT_TRUE(task->checkAccessGranted(*missing));
    // A task that requires nothing passes even without an action to ask.
    EXPECT_TRUE(make<KPTask>()->checkAccessGranted(*missing));
}

TEST_F(TaskBase, OneTaskRunsOnAThreadOfTheirOwn)
{
    // Guards everything declared below up to the flag, because the completion writes it on the
    // run's thread and the test reads it here.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<KPTaskResult> result;
    Value current;
    String threadName;
    // Starts as true, the wrong answer, so the check at the end can pass only if the completion
    // has really looked at the task.
    bool keepsRun = true;
    auto task = make<KPTask>();
    // The dictionary becomes the variables of the run: "$current" goes in here and is read back
    // from the context in the completion.
    task->performSingleTask({}, Dictionary::create({ { "$current", "shared text" } }),
        [&](KPTaskResult code, const RefPtr<KPRuntimeActionContext>& context) {
            std::lock_guard guard(lock);
            result = code;
            current = context->valueForVariable("$current");
            threadName = Thread::currentName();
            // The task has let go of the run by the time its end is heard of.
            keepsRun = bool(task->runtimeContext());
            finished = true;
            done.notify_all();
        });
    std::unique_lock wait(lock);
    // The predicate covers a completion that came before this wait began, as its notification
    // would otherwise be missed. The time limit turns a run that does not end into a failed
    // assertion.
    ASSERT_TRUE(done.wait_for(wait, std::chrono::seconds(5), [&] { return finished; }));
    EXPECT_EQ(result, KPTaskResult::Success);
    EXPECT_EQ(current, Value("shared text"));
    EXPECT_EQ(threadName, "singleTaskPerformer");
    EXPECT_FALSE(keepsRun);
}

namespace {

// A one-task run that hands something to the main loop and waits for it, as a task lets go of its
// screen once the screen has answered.
class WaitsForTheMainLoop final : public KPTask {
public:
    // Keeps a reference to the caller's flag, which must therefore outlive the thread the task
    // runs on.
    explicit WaitsForTheMainLoop(std::atomic<bool>& asking)
        : m_asking(asking)
    {
    }
    KPTaskResult perform(const RefPtr<KPActionContext>&, const Value&) override
    {
        // Raised just before the blocking call, so that the other side knows the run has reached
        // its wait.
        m_asking = true;
        RunLoop::performOnMainAndWait([] { });
        return KPTaskResult::Success;
    }

private:
    std::atomic<bool>& m_asking;
};

} // namespace

// A process that exits while a one-task run waits for its main loop, which runs no more, still ends.
TEST_F(TaskBase, TheExitEndsWhileAOneTaskRunWaitsForTheMainLoop)
{
    // The process that exits is this program started again: a forked one would hold the list of the
    // one-task runs of earlier tests, whose threads it does not have, and its exit would join them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The main thread waits for the flag without serving its loop, so the call that the run handed
    // over stays unanswered when the exit begins. The flag is static because the run's thread may
    // still use it after this block. An exit code of 3 means that the run was not seen to reach
    // its wait, and an exit that hangs is ended by the alarm signal, which does not count as code
    // 0.
    EXPECT_EXIT(
        {
            // An exit that waits for ever is ended here, and the test fails.
            alarm(30);
            static std::atomic<bool> asking { false };
            make<WaitsForTheMainLoop>(asking)->performSingleTask({}, nullptr, nullptr);
            OrvexTest::waitUntil([] { return asking.load(); });
            std::exit(asking ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TaskBase, TheURLHandlerIsTheLastInstalled)
{
    // Does nothing when called, as it is just the address of the handler that matters here.
    struct Handler final : KPURLHandler {
        void openURL(const String&, KPTask*, const String&) override { }
    };
    Handler first;
    Handler second;
    KPTask::setURLHandler(&first);
    KPTask::setURLHandler(&second);
    EXPECT_EQ(KPTask::urlHandler(), &second);
    // The task class keeps a plain pointer to the handler. It has to be cleared before the two
    // local objects go out of scope.
    KPTask::setURLHandler(nullptr);
    EXPECT_FALSE(KPTask::urlHandler());
}

namespace {

// The host of these tests: an executable kind of choice, links of built-in apps that cannot be opened
// ("boom" raises), and the links it was asked to open.
class LinkHost final : public KPOrvexSupport {
public:
    int64_t projectType() const override { return kind; }
    bool canOpenURL(const URL* url) const override
    {
        // Raises from inside the check, to show that an exception of the host reaches the user as
        // a message and does not escape from the task.
        if (url && url->scheme() == "boom")
            throw Exception("NSInvalidArgumentException", "cannot test the link");
        return false;
    }
    bool openURL(const URL* url) override
    {
        // Records the link and opens nothing. A null link is kept as a null text, so the call
        // still shows up.
        opened.push_back(url ? url->absoluteString() : String());
        return true;
    }

    // Can be changed between runs: the same link may hibernate a run in the app but not in an
    // extension.
    int64_t kind { KPProjectTypeApp };
    std::vector<String> opened;
};

// Adds to the base fixture a small app directory read from a temporary resources folder, and a
// host that records the links it is asked to open. The task is ready to run, with its context
// already set.
class TaskLinks : public TaskBase {
protected:
    void SetUp() override
    {
        TaskBase::SetUp();
        std::filesystem::path folder = m_resources.path() / "App Data" / "Action Directory";
        std::filesystem::create_directories(folder);
        // Maps lists two schemes in one text, so both "maps" and "boom" lead to it. Mail is marked
        // as a system app, which changes the message shown when it is missing.
        std::ofstream(folder / "main.appDirectory") << R"([
            { "$class$": "KPAppDirectoryEntry", "uid": "maps", "name": "Maps", "urlScheme": "maps, boom" },
            { "$class$": "KPAppDirectoryEntry", "uid": "mail", "name": "Mail", "urlScheme": "mailto", "system": true }
        ])";
        m_environment.set("ORVEX_RESOURCES", m_resources.path().string());
        // Released once the variable points to the new folder, so that a directory loaded earlier
        // from other resources is not used for this test.
        KPAppDirectory::releaseAppDirectory();
        host = make<LinkHost>();
        KPOrvexSupport::setOrvexSupport(host);
        task = taskInAction();
        task->setRuntimeContext(runContext());
    }
    void TearDown() override
    {
        // The host and the directory are let go before the base fixture takes the home folder and
        // the contexts away.
        KPOrvexSupport::setOrvexSupport(nullptr);
        KPAppDirectory::releaseAppDirectory();
        TaskBase::TearDown();
    }

    std::optional<KPTaskResult> openOnRunThread(const String& link)
    {
        std::optional<KPTaskResult> result;
        // Runs away from the main thread because a link that cannot be opened leads to a message
        // or a question, and the task waits for its answer while the main loop is served here.
        onRunThread([&] { result = task->openURL(link, "Open Maps"); });
        return result;
    }

    RefPtr<LinkHost> host;
    RefPtr<KPTask> task;

private:
    OrvexTest::TemporaryDirectory m_resources;
    OrvexTest::ScopedEnvironment m_environment;
};

} // namespace

TEST_F(TaskLinks, OpenableLinksWaitForTheEndOfTheRun)
{
    struct Case {
        const char* link;
        int64_t kind;
        bool hibernate;
        bool launching;
    };
    // The first link shows that spaces around it and the case of the scheme do not matter. A run
    // hibernates if the link carries a way back to it: a success callback, or a percent-encoded
    // resume link in the query. Naming the source app alone is not enough, and in the action
    // extension even the callback does not make the run hibernate.
    const Case cases[] = {
        { "  ORVEX://run?x=1 ", KPProjectTypeApp, false, true },
        { "other://x-callback-url/do?x-success=somewhere", KPProjectTypeApp, true, false },
        { "other://x-callback-url/do?x-success=somewhere", KPProjectTypeActionExtension, false, false },
        { "https://example.com/?next=orvex%3A%2F%2FResumeAction%3Forvex-session%3D1", KPProjectTypeApp, true, false },
        { "https://example.com/?x-source=Orvex", KPProjectTypeApp, false, false },
    };
    struct Handler final : KPURLHandler {
        void openURL(const String& link, KPTask* task, const String& errorTitle) override
        {
            // Joins all three arguments into one text, so that a single comparison checks the
            // link, the task and the title. The base task calls itself "task".
            opened = link + " " + (task ? task->taskFunctionName() : String("none")) + " " + errorTitle;
        }
        String opened;
    } handler;
    KPTask::setURLHandler(&handler);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.link);
        host->kind = test.kind;
        // A new context for each row, because the flags set by one link would otherwise still be
        // there for the next.
        auto context = runContext();
        task->setRuntimeContext(context);
        task->setCompletion({});
        // The link is not opened yet: the result is 3, for suspended, and the opening is left in
        // the task's completion for the end of the run.
        EXPECT_EQ(task->openURL(test.link, "Open"), 3);
        EXPECT_EQ(context->hibernateAction(), test.hibernate);
        EXPECT_EQ(context->launchingOrvex(), test.launching);
        ASSERT_TRUE(task->completion());
        task->completion()();
        // The handler gets the link without the surrounding spaces but otherwise as it was
        // written, including its upper-case scheme.
        EXPECT_EQ(handler.opened, String(test.link).trimmed() + " task Open");
    }
    KPTask::setURLHandler(nullptr);
    // The completion of the last row is still set and finds no handler now. The call must simply
    // return. The handler was cleared first because it is a local object.
    task->completion()();

    task->setCompletion({});
    // An empty link fails at once, with no completion to run later and no message to answer.
    EXPECT_EQ(task->openURL("", "Open"), 1);
    EXPECT_FALSE(task->completion());
    EXPECT_FALSE(presenter->lastAlert());
}

TEST_F(TaskLinks, LinksOfMissingAppsAreExplained)
{
    // A built-in app the host cannot open is offered for download; "Yes" opens its store page after the run.
    KPSettings::getInstance().setAppStoreWebHost("apps.example.com");
    presenter->tapActionWithTitle("Yes");
    // The directory knows the scheme and the host cannot open it, so the user is asked. Agreeing
    // suspends the run, since the store page is still to be opened.
    EXPECT_EQ(openOnRunThread("maps://route"), KPTaskResult::Suspended);
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->title(), "Open Maps");
    EXPECT_EQ(presenter->lastAlert()->message(), "'Maps' app is not installed.\n\nWould like to download it from AppStore?");
    ASSERT_TRUE(task->completion());
    EXPECT_TRUE(host->opened.empty());
    task->completion()();
    // The completion passes the opening on to the main loop, so the loop has to be served before
    // the host sees the link.
    EXPECT_TRUE(runUntil([&] { return !host->opened.empty(); }));
    // The address is built from the host set above and the entry's uid: "/app/id" followed by
    // "maps".
    EXPECT_EQ(host->opened, std::vector<String> { "https://apps.example.com/app/idmaps" });

    // Cleared so that the check after the refused offer cannot be misled by the completion of the
    // accepted one.
    task->setCompletion({});
    presenter->tapActionWithTitle("No");
    EXPECT_EQ(openOnRunThread("maps://route"), KPTaskResult::Failed);
    EXPECT_FALSE(task->completion());

    struct Case {
        const char* link;
        const char* title;
        const char* message;
    };
    // A system app is reported as missing without an offer to download it. "boom" belongs to the
    // Maps entry, so the host is asked, and the text of the exception it raises becomes the
    // message under the title "Error".
    const Case explained[] = {
        { "mailto:someone@example.com", "Open Maps", "'Mail' app is not installed." },
        { "boom://now", "Error", "cannot test the link" },
    };
    for (const auto& test : explained) {
        presenter->tapActionWithTitle("OK");
        EXPECT_EQ(openOnRunThread(test.link), KPTaskResult::Failed) << test.link;
        ASSERT_TRUE(presenter->lastAlert());
        EXPECT_EQ(presenter->lastAlert()->title(), test.title);
        EXPECT_EQ(presenter->lastAlert()->message(), test.message);
    }

    // Without an entry the link itself is shown; without the completion the store page opens at once.
    presenter->tapActionWithTitle("OK");
    std::optional<KPTaskResult> result;
    // The last argument decides when the store page opens: true leaves it to the completion, false
    // opens it straight away. For a link without an entry there is no store page, so the call
    // fails once the message is answered.
    onRunThread([&] { result = task->showUnableToOpenURLMessage(*URL::create("unknown://thing"), "Open", true); });
    EXPECT_EQ(result, KPTaskResult::Failed);
    EXPECT_EQ(presenter->lastAlert()->title(), "Unable to Open URL");
    EXPECT_EQ(presenter->lastAlert()->message(), "unknown://thing");
    // Emptied because the page opened earlier in this test would otherwise satisfy the wait at the
    // end.
    host->opened.clear();
    task->setCompletion({});
    presenter->tapActionWithTitle("Yes");
    onRunThread([&] { result = task->showUnableToOpenURLMessage(*URL::create("maps://route"), "Open", false); });
    // The run is suspended here too, although no completion is left to run.
    EXPECT_EQ(result, KPTaskResult::Suspended);
    EXPECT_FALSE(task->completion());
    EXPECT_TRUE(runUntil([&] { return !host->opened.empty(); }));
}

TEST_F(TaskLinks, AppDirectoryAnswers)
{
    EXPECT_EQ(KPTask::decorationAppUID("maps://route"), "maps");
    EXPECT_TRUE(KPTask::decorationAppUID("unknown://thing").isNull());
    // The host answers false to both links. A scheme that the directory does not know is taken as
    // openable all the same, so the host's answer counts for "maps" and not for "unknown".
    EXPECT_TRUE(task->canOpenURL(*URL::create("unknown://thing")));
    EXPECT_FALSE(task->canOpenURL(*URL::create("maps://route")));
    EXPECT_FALSE(task->icon());
}
