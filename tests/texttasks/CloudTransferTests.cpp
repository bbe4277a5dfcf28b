// Download, Upload and Choose Files to Download against a fake worker factory: the unsupported-service
// message, the service override, the filter, the mandatory empty result and a cancelled transfer.
#include "TextTaskTestSupport.h"
#include "engine/KPProgressViewController.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "ui/Label.h"
#include <functional>
#include "model/KPAction.h"
#include "runtime/Set.h"
#include "tasks/textweb/KPFilesTransferWorker.h"
#include "tasks/textweb/KPTask_ChooseFilesToDownload.h"
#include "tasks/textweb/KPTask_Download.h"
#include "tasks/textweb/KPTask_Upload.h"
#include "engine/KPTaskPrompt.h"
#include "fs/FileSystem.h"
#include "services/KPFileTableViewController.h"
#include "services/KPFileViewController.h"
#include "services/KPLocalFileViewDataSource.h"
#include "ui/AlertController.h"
#include <atomic>
#include <fstream>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Transfers on a thread of its own and ends as the test says.
class FakeTransferWorker final : public KPFilesTransferWorker {
public:
    FakeTransferWorker(RefPtr<KPTask_FilesTransfer> task, KPTaskResult result, std::vector<const char*> files)
        : KPFilesTransferWorker(std::move(task))
        , m_result(result)
        , m_files(std::move(files))
    {
    }
    void perform(const RefPtr<KPActionContext>&, const Value&) override
    {
        // The thread is detached, so it holds its own strong reference. Without it the worker
        // could be destroyed while the thread still reads m_files and m_result.
        RefPtr<FakeTransferWorker> self(this);
        std::thread([self] {
            auto task = self->filesTransferTask();
            auto list = Array::create();
            for (const char* file : self->m_files) {
                // The filter is the task's, not the worker's: a file the task refuses is left out
                // of the result. With the pattern "*.jpg, *.png" the default list shrinks from
                // three files to two, as "/a/photo.PNG" does not pass.
                if (task->acceptsFile(file))
                    list->append(Value(String(file)));
            }
            // The result list and the seen path are stored before transferFinished, because that
            // call lets the waiting run go on. The test thread reads both soon after, so a later
            // store could be missed.
            self->setTransferResult(list);
            self->m_seenPath = task->expandedPath();
            task->transferFinished(self->m_result);
        }).detach();
    }
    void cancel() override { ++m_cancels; }

    KPTaskResult m_result;
    std::vector<const char*> m_files;
    // Atomic, since the task may cancel on one thread while the test reads the count on another.
    std::atomic<int> m_cancels { 0 };
    String m_seenPath;
};

// Makes one worker per transfer and records which service was asked for. Tests set result and
// files, or makeWorker, before a run; the values are handed over when the worker is made, so a
// later change touches the next run only.
class FakeTransferFactory final : public KPFilesTransferWorkerFactory {
public:
    RefPtr<KPFilesTransferWorker> createFilesDownloadWorkerForTask(KPTask_FilesTransfer& task, int64_t service) override
    {
        // Recorded before the refusal below, so a request that gets no worker still shows up in
        // the list.
        services.push_back(service);
        // Service 1 plays the service that has no worker. The null return leads the task to its
        // unsupported-service message.
        if (service == 1)
            return nullptr;
        if (makeWorker)
            return makeWorker(task);
        // Replaces the worker of the run before, so m_cancels read through last starts from zero
        // for each run. Workers from makeWorker are not kept here; tests that need them hold their
        // own reference.
        last = make<FakeTransferWorker>(RefPtr<KPTask_FilesTransfer>(&task), result, files);
        return last;
    }
    RefPtr<KPFilesTransferWorker> createFilesUploadWorkerForTask(KPTask_FilesTransfer& task, int64_t service) override
    {
        // Uploads take the same path, so services lists requests of both directions in the order
        // they came.
        return createFilesDownloadWorkerForTask(task, service);
    }
    KPTaskResult result { KPTaskResult::Success };
    std::vector<const char*> files { "/a/photo.png", "/a/photo.PNG", "/b/c.jpg" };
    std::vector<int64_t> services;
    RefPtr<FakeTransferWorker> last;
    // When set, makes the worker in place of the fake.
    std::function<RefPtr<KPFilesTransferWorker>(KPTask_FilesTransfer&)> makeWorker;
};

class CloudTransferTasks : public FlowTest {
public:
    // The factory is set through a static function and would outlive the test. Clearing it matters
    // to the first test, which starts out with no factory at all.
    ~CloudTransferTasks() override { KPFilesTransferWorker::setFilesTransferWorkerFactory(nullptr); }

    std::shared_ptr<FakeTransferFactory> installFactory()
    {
        auto factory = std::make_shared<FakeTransferFactory>();
        KPFilesTransferWorker::setFilesTransferWorkerFactory(factory);
        return factory;
    }
    // Runs the task alone in an action with its access already granted and collects what it left
    // behind: the "result" variable, whether it was written, and the result of the last task that
    // ended. The fail message goes to the static failMessage, which the next call overwrites, so
    // check it before running again.
    static TaskOutcome runGranted(const RefPtr<KPTask>& task, RefPtr<Dictionary> variables = nullptr)
    {
        task->setLocalOutVariable("result");
        auto action = FlowTest::makeAction({ task });
        action->setAccessGranted(Array::create({ Value(int64_t(6)), Value(int64_t(10)), Value(int64_t(11)), Value(int64_t(12)) }));
        auto run = FlowTest::run(action, variables.get());
        TaskOutcome outcome;
        outcome.value = run->variable("result");
        outcome.written = bool(outcome.value);
        // The value -1 means that no task ended. It differs from the 0, 1 and 2 that the tests
        // expect for success, failure and cancel, so a run that did nothing cannot pass for one of
        // them.
        outcome.result = run->recorder.ended.empty() ? -1 : run->recorder.ended.back().second;
        failMessage = run->context->failMessage();
        return outcome;
    }
    static inline String failMessage;
};

TEST_F(CloudTransferTasks, WithoutAWorkerTheServiceIsUnsupported)
{
    // No factory is installed yet, so this run checks the message without one. The second half
    // installs a factory that returns null for service 1 and expects the same wording with the
    // other service's name.
    auto download = KPTask::newTask<KPTask_Download>(1);
    auto outcome = runGranted(download);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(failMessage, String("'Dropbox' service is unsupported for 'Orvex App'"));

    auto factory = installFactory();
    download->setCloudService(1);
    EXPECT_EQ(runGranted(download).result, 1);
    EXPECT_EQ(failMessage, String("'FTP' service is unsupported for 'Orvex App'"));
}

TEST_F(CloudTransferTasks, ServiceOverrideTitleAccessAndApp)
{
    auto download = KPTask::newTask<KPTask_Download>(1);
    download->setCloudServiceVariable("service");
    auto factory = installFactory();
    struct Case {
        Value value;
        int64_t service;
    };
    // The text "2" is read as the number 2. The text "7", the number -1 and the text "x" name no
    // usable service, and the factory is then asked for 0.
    const Case cases[] = { { Value(String("2")), 2 }, { Value(String("7")), 0 }, { Value(int64_t(-1)), 0 }, { Value(String("x")), 0 } };
    for (const auto& c : cases) {
        runGranted(download, Dictionary::create({ { Value(String("service")), c.value } }));
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(factory->services.empty());
        EXPECT_EQ(factory->services.back(), c.service) << c.value.description().utf8();
    }
    download->setCloudService(2);
    // The variable is removed so that the title, app and access checks below rest on the service
    // set on the task itself.
    download->setCloudServiceVariable({});
    EXPECT_EQ(download->displayTitle(), String("Google Drive Download"));
    EXPECT_EQ(download->decorationAppUID(), String("507874739"));
    EXPECT_TRUE(download->accessRequired()->contains(Value(int64_t(11))));
}

TEST_F(CloudTransferTasks, FilterFolderAndResults)
{
    auto factory = installFactory();
    auto download = KPTask::newTask<KPTask_Download>(1);
    download->setFiles("*.jpg, *.png");
    // The variable does not exist in this run. The path expands to nothing usable, and the worker
    // is expected to see "/" instead.
    download->setPath("$(missing)");
    auto outcome = runGranted(download);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(textsOf(outcome.value), (std::vector<String> { "/a/photo.png", "/b/c.jpg" }));
    EXPECT_EQ(factory->last->m_seenPath, String("/"));
    // Every transfer is cancelled once it is over.
    EXPECT_EQ(factory->last->m_cancels.load(), 1);
}

TEST_F(CloudTransferTasks, EmptyResultsAndCancel)
{
    auto factory = installFactory();
    // The worker still reports success, only with an empty list. The download is mandatory and
    // turns that into result 1 with a message, while the upload further down gets the same empty
    // list, ends with 0 and writes no variable.
    factory->files = {};
    auto download = KPTask::newTask<KPTask_Download>(1);
    EXPECT_EQ(runGranted(download).result, 1);
    EXPECT_EQ(failMessage, String("Mandatory task produced no result"));

    auto upload = KPTask::newTask<KPTask_Upload>(1);
    // The upload needs some input to get as far as the worker; with none it would stop at its own
    // message, as UploadWithoutInputSaysSoAndSucceeds shows.
    upload->setLocalInVariable("source");
    auto uploaded = runGranted(upload, Dictionary::create({ { Value(String("source")), Value(String("/x")) } }));
    EXPECT_EQ(uploaded.result, 0);
    EXPECT_FALSE(uploaded.written);

    factory->result = KPTaskResult::Cancelled;
    // A file is supplied along with the cancelled result on purpose. The unwritten variable then
    // shows that the list of a cancelled transfer is dropped, not merely that there was nothing to
    // write.
    factory->files = { "/a/photo.png" };
    auto cancelled = runGranted(download);
    EXPECT_EQ(cancelled.result, 2);
    EXPECT_FALSE(cancelled.written);
    EXPECT_EQ(factory->last->m_cancels.load(), 1);
}

// Reports its progress on the main thread, as workers do, reads the panel back and ends, or never
// ends and is cancelled.
class PanelWorker final : public KPFilesTransferWorker {
public:
    PanelWorker(RefPtr<KPTask_FilesTransfer> task, bool finishes)
        : KPFilesTransferWorker(std::move(task))
        , m_finishes(finishes)
    {
    }
    void perform(const RefPtr<KPActionContext>&, const Value&) override
    {
        auto task = filesTransferTask();
        // Taken inside perform, so the test can check later on which thread the task started the
        // worker.
        m_startedOnMain = RunLoop::main().isCurrent();
        task->setTotalFiles(2);
        // One of two files is done and the second is under way. The panel counts the file in
        // progress, so the test expects "2 of 2" and not "1 of 2".
        task->setTransferredFiles(1);
        task->setCurrentFile("/b/c.jpg");
        task->setTransferProgress(0.5f);
        // If there is no panel, both texts stay unset and the test's comparisons fail, rather than
        // the worker crashing on a null pointer.
        if (auto panel = task->progressViewController()) {
            m_shownFile = panel->lblFile()->text();
            m_shownCount = panel->lblProgress()->text();
        }
        // Returning without transferFinished leaves the task waiting. Since cancel only counts,
        // such a run can end only through the prompt or through a call from the test.
        if (!m_finishes)
            return;
        setTransferResult(Array::create({ Value(String("/b/c.jpg")) }));
        task->transferFinished(KPTaskResult::Success);
    }
    void cancel() override { ++m_cancels; }

    bool m_finishes;
    bool m_startedOnMain { false };
    String m_shownFile;
    String m_shownCount;
    std::atomic<int> m_cancels { 0 };
};

// Gives the result of the task that ended last, or -1 if none did. It suits actions with a single
// task; with more, look at the entries of ended one by one.
int64_t lastResult(const RunResult& run)
{
    return run.recorder.ended.empty() ? -1 : run.recorder.ended.back().second;
}

TEST_F(CloudTransferTasks, TheProgressPanelStandsInThePromptWhileTheWorkerTransfers)
{
    auto factory = installFactory();
    RefPtr<PanelWorker> worker;
    bool finishes = true;
    // The lambda captures locals by reference, while the installed factory lives until the fixture
    // is destroyed. No transfer may therefore start after the test body has returned. The flag
    // finishes is read when a worker is made, so changing it between runs is enough.
    factory->makeWorker = [&](KPTask_FilesTransfer& task) {
        worker = make<PanelWorker>(RefPtr<KPTask_FilesTransfer>(&task), finishes);
        return worker;
    };
    auto& presenter = scripted();
    auto download = KPTask::newTask<KPTask_Download>(1);
    download->setLocalOutVariable("result");
    auto action = FlowTest::makeAction({ download });
    action->setAccessGranted(Array::create({ Value(int64_t(6)), Value(int64_t(10)), Value(int64_t(11)), Value(int64_t(12)) }));

    auto done = FlowTest::runOnThread(action);
    EXPECT_EQ(lastResult(*done), 0);
    EXPECT_EQ(textsOf(done->variable("result")), (std::vector<String> { "/b/c.jpg" }));
    // The worker is dereferenced in the lines that follow, so a factory that was never asked has
    // to stop the test here.
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->m_startedOnMain);
    EXPECT_EQ(worker->m_shownFile, String("/b/c.jpg"));
    EXPECT_EQ(worker->m_shownCount, String("2 of 2"));
    EXPECT_EQ(worker->m_cancels.load(), 1);
    EXPECT_FALSE(download->progressViewController());

    // Cancel on the prompt stops a transfer that does not end by itself.
    finishes = false;
    // The answer is queued before the run starts, because the prompt appears while runOnThread is
    // still at work and the test cannot step in then.
    presenter.answerPrompt(false);
    auto cancelled = FlowTest::runOnThread(action);
    EXPECT_EQ(lastResult(*cancelled), 2);
    EXPECT_FALSE(cancelled->variable("result"));
    // The second run made a new worker, so this is the count of that run alone and not a sum of
    // both.
    EXPECT_EQ(worker->m_cancels.load(), 1);
    EXPECT_TRUE(presenter.failures().empty());
}

// A worker that lets the person choose: it opens the file browser over a folder and transfers what was
// chosen.
class ChoosingWorker final : public KPFilesTransferWorker {
public:
    ChoosingWorker(RefPtr<KPTask_FilesTransfer> task, String folder)
        : KPFilesTransferWorker(std::move(task))
        , m_folder(std::move(folder))
    {
    }
    void perform(const RefPtr<KPActionContext>&, const Value&) override
    {
        // Only opens the browser and returns. The transfer stays open until the choice arrives in
        // filesSelected, which stores the list and then finishes.
        filesTransferTask()->chooseFiles(KPLocalFileViewDataSource::sourceWithRootPath(m_folder));
    }
    void filesSelected(const std::vector<String>& files, bool) override
    {
        auto list = Array::create();
        for (const String& file : files)
            list->append(Value(file));
        setTransferResult(list);
        filesTransferTask()->transferFinished(KPTaskResult::Success);
    }

private:
    String m_folder;
};

TEST_F(CloudTransferTasks, PromptToChooseOpensTheBrowserOverTheTransferPrompt)
{
    auto factory = installFactory();
    OrvexTest::TemporaryDirectory folder;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before the browser lists the folder.
    std::ofstream(folder.path() / "report.txt") << "report";
    factory->makeWorker = [&](KPTask_FilesTransfer& task) {
        return make<ChoosingWorker>(RefPtr<KPTask_FilesTransfer>(&task), String(folder.path().string()));
    };
    auto& presenter = scripted();
    // The transfer's prompt stays up while the worker asks.
    presenter.answerScreen([](ViewController&) { });
    // Answers are used in the order they were queued: the first handler leaves the transfer prompt
    // alone, and this one gets the next screen, which should be the browser.
    presenter.answerScreen([](ViewController& screen) {
        auto* browser = dynamic_cast<KPFileViewController*>(&screen);
        if (!browser) {
            ADD_FAILURE() << "no file browser came";
            // Without this the run would wait for a choice that cannot come. Cancelling the prompt
            // ends it, so the test fails instead of hanging.
            if (auto* prompt = dynamic_cast<KPTaskPrompt*>(&screen))
                prompt->doCancel();
            return;
        }
        // Over the prompt, which stays up under it.
        EXPECT_TRUE(dynamic_cast<KPTaskPrompt*>(browser->presentingViewController().get()));
        // The list may be filled only after the screen is shown, so the main loop is turned until
        // files appear, for five seconds at most. Selecting earlier would select nothing. A failed
        // assertion leaves this handler only, not the test.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->rootLevel() && !browser->rootLevel()->files().empty(); },
            std::chrono::seconds(5)));
        browser->rootLevel()->selectAll();
        browser->rootLevel()->done();
    });
    auto download = KPTask::newTask<KPTask_Download>(1);
    download->setLocalOutVariable("result");
    auto action = FlowTest::makeAction({ download });
    action->setAccessGranted(Array::create({ Value(int64_t(6)) }));
    auto done = FlowTest::runOnThread(action);
    EXPECT_EQ(lastResult(*done), 0) << done->context->failMessage().utf8();
    EXPECT_EQ(textsOf(done->variable("result")), (std::vector<String> { String((folder.path() / "report.txt").string()) }));
    EXPECT_TRUE(presenter.failures().empty());
}

// The person cancels the transfer and the worker ends on its own thread while the prompt goes: the run
// stays cancelled and writes no output. An end after the run went on wakes nothing either.
TEST_F(CloudTransferTasks, AWorkerThatEndsAsThePersonCancelsChangesNothing)
{
    auto factory = installFactory();
    RefPtr<PanelWorker> worker;
    factory->makeWorker = [&](KPTask_FilesTransfer& task) {
        worker = make<PanelWorker>(RefPtr<KPTask_FilesTransfer>(&task), false);
        return worker;
    };
    auto download = KPTask::newTask<KPTask_Download>(1);
    download->setLocalOutVariable("result");
    // The action must go on after the cancelled download, or the probe behind it would not run.
    download->setStopActionOnCancel(false);
    // Not mandatory: an end taken for a success would not stop at the mandatory message.
    download->setMandatory(false);
    auto& presenter = scripted();
    presenter.answerScreen([download](ViewController& screen) {
        auto* prompt = dynamic_cast<KPTaskPrompt*>(&screen);
        ASSERT_TRUE(prompt);
        prompt->doCancel();
        // The late success comes from another thread just after the cancel. Joining the thread
        // fixes the order: the call has returned before the handler does, so the case is the same
        // in each run.
        std::thread([download] { download->transferFinished(KPTaskResult::Success); }).join();
    });
    // Both values start as the opposite of what is expected at the end. A probe that never ran
    // would leave them so and fail the test.
    int32_t pendingResumes = 1;
    KPTaskResult resultAfter = KPTaskResult::Success;
    auto after = FlowProbe::create("after", [&](KPRuntimeActionContext& context, FlowProbe&) {
        // Set to Failed first, so that a success from the second late call would be visible if it
        // overwrote the result. The condition's count is read after the join and must still be 0,
        // as a leftover resume would wake some later wait too early.
        context.setTaskResult(KPTaskResult::Failed);
        std::thread([download] { download->transferFinished(KPTaskResult::Success); }).join();
        pendingResumes = context.condition().count();
        resultAfter = context.taskResult();
        return 0;
    });
    auto action = FlowTest::makeAction({ download, after });
    action->setAccessGranted(Array::create({ Value(int64_t(6)) }));
    auto run = FlowTest::runOnThread(action);
    // The entries are the download and then the probe. The size is checked first because entry 0
    // is read next, and the last entry would be the probe's.
    ASSERT_EQ(run->recorder.ended.size(), 2u);
    EXPECT_EQ(run->recorder.ended[0].second, 2);
    EXPECT_FALSE(run->variable("result"));
    EXPECT_EQ(pendingResumes, 0);
    EXPECT_EQ(resultAfter, KPTaskResult::Failed);
}

// Asks the person through the task: the file browser over a local folder, or a question after a failed
// file. The chosen files, or the files left after "Continue", are the result.
class AskingWorker final : public KPFilesTransferWorker {
public:
    enum class Asks { ForFiles, AfterAnError };
    AskingWorker(RefPtr<KPTask_FilesTransfer> task, Asks asks, String folder)
        : KPFilesTransferWorker(std::move(task))
        , m_asks(asks)
        , m_folder(std::move(folder))
    {
    }
    void perform(const RefPtr<KPActionContext>&, const Value&) override
    {
        auto task = filesTransferTask();
        // The first argument becomes the alert's message and the second its title, as
        // AFailedFileAsksWhetherToGoOn checks. Nothing is finished here: "Continue" leads on to
        // transferNextFile.
        if (m_asks == Asks::AfterAnError)
            handleError("The server closed the connection.", "Unable to download b.txt");
        else
            task->chooseFiles(KPLocalFileViewDataSource::sourceWithRootPath(m_folder));
    }
    void filesSelected(const std::vector<String>& files, bool) override { finish(files); }
    // Stands for going on after the failed b.txt, so the result names the two files around it.
    void transferNextFile() override { finish({ "/a.txt", "/c.txt" }); }

private:
    void finish(const std::vector<String>& files)
    {
        auto task = filesTransferTask();
        auto list = Array::create();
        for (const String& file : files)
            list->append(Value(file));
        setTransferResult(list);
        task->transferFinished(KPTaskResult::Success);
    }

    Asks m_asks;
    String m_folder;
};

class CloudTransferScreens : public CloudTransferTasks {
public:
    CloudTransferScreens()
    {
        // The browser reads a real folder, so the three files are created on disk before any test
        // body runs.
        folder = String((std::filesystem::path(m_root.path()) / "remote").string());
        FileSystem::createDirectory(folder);
        for (const char* name : { "a.txt", "b.txt", "c.txt" })
            FileSystem::writeAtomically(folder + "/" + name, std::string_view(name));
        // Reads asks when a worker is made, so a test has to set it before runAsking.
        factory->makeWorker = [this](KPTask_FilesTransfer& task) {
            worker = make<AskingWorker>(RefPtr<KPTask_FilesTransfer>(&task), asks, folder);
            return worker;
        };
    }
    std::unique_ptr<RunResult> runAsking(const RefPtr<KPTask_FilesTransfer>& task)
    {
        task->setLocalOutVariable("result");
        auto action = FlowTest::makeAction({ task });
        action->setAccessGranted(Array::create({ Value(int64_t(6)), Value(int64_t(10)), Value(int64_t(11)), Value(int64_t(12)) }));
        return FlowTest::runOnThread(action);
    }
    // The person picks the files in the browser and confirms.
    void choose(KPFileViewController& browser, std::initializer_list<const char*> names)
    {
        // The selection is made by full path, the folder followed by the name, in a set that
        // promises no order.
        auto chosen = Set::create();
        for (const char* name : names)
            chosen->add(Value(folder + "/" + name));
        browser.rootLevel()->setSelectedFiles(chosen);
        browser.rootLevel()->done();
    }

    // Initialised before the constructor body, which already sets makeWorker on it.
    std::shared_ptr<FakeTransferFactory> factory { installFactory() };
    String folder;
    AskingWorker::Asks asks { AskingWorker::Asks::ForFiles };
    RefPtr<AskingWorker> worker;
};

int64_t endedWith(const RunResult& run)
{
    return run.recorder.ended.empty() ? -1 : run.recorder.ended.back().second;
}

TEST_F(CloudTransferScreens, TheFileBrowserHandsTheChoiceToTheWorker)
{
    auto& presenter = scripted();
    auto chooser = KPTask::newTask<KPTask_ChooseFilesToDownload>(1);
    chooser->setSingleSelection(false);
    presenter.answerScreen([this](ViewController& screen) {
        auto* browser = dynamic_cast<KPFileViewController*>(&screen);
        ASSERT_TRUE(browser);
        choose(*browser, { "a.txt", "c.txt" });
    });
    auto chosen = runAsking(chooser);
    EXPECT_EQ(endedWith(*chosen), 0);
    auto files = textsOf(chosen->variable("result"));
    // Sorted because the choice went through a set, so the order of the result is not part of the
    // check.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<String> { folder + "/a.txt", folder + "/c.txt" }));

    // The browser's Cancel ends the transfer as cancelled.
    presenter.answerScreen([](ViewController& screen) { dynamic_cast<KPFileViewController&>(screen).rootLevel()->cancel(); });
    // The same task object runs a second time, so the missing variable also shows that the files
    // of the first run were not carried over.
    auto cancelled = runAsking(chooser);
    EXPECT_EQ(endedWith(*cancelled), 2);
    EXPECT_FALSE(cancelled->variable("result"));

    EXPECT_TRUE(presenter.failures().empty());
}

TEST_F(CloudTransferScreens, AFailedFileAsksWhetherToGoOn)
{
    asks = AskingWorker::Asks::AfterAnError;
    auto& presenter = scripted();
    auto chooser = KPTask::newTask<KPTask_ChooseFilesToDownload>(1);
    presenter.tapActionWithTitle("Continue");
    auto goesOn = runAsking(chooser);
    EXPECT_EQ(endedWith(*goesOn), 0);
    EXPECT_EQ(textsOf(goesOn->variable("result")), (std::vector<String> { "/a.txt", "/c.txt" }));
    ASSERT_TRUE(presenter.lastAlert());
    EXPECT_EQ(presenter.lastAlert()->title(), "Unable to download b.txt");
    EXPECT_EQ(presenter.lastAlert()->message(), "The server closed the connection.");

    presenter.tapActionWithTitle("Cancel");
    auto stopped = runAsking(chooser);
    // Stopping after a failed file counts as a failure, result 1, unlike Cancel in the browser,
    // which gives 2.
    EXPECT_EQ(endedWith(*stopped), 1);
    EXPECT_FALSE(stopped->variable("result"));
    EXPECT_TRUE(presenter.failures().empty());
}

TEST_F(CloudTransferScreens, UploadWithoutInputSaysSoAndSucceeds)
{
    auto& presenter = scripted();
    auto upload = KPTask::newTask<KPTask_Upload>(1);
    // No variables are passed to the run, so "nothing" has no value and the upload has no input.
    // It ends with 0 after the alert.
    upload->setLocalInVariable("nothing");
    presenter.tapActionWithTitle("OK");
    auto run = runAsking(upload);
    EXPECT_EQ(endedWith(*run), 0);
    ASSERT_TRUE(presenter.lastAlert());
    EXPECT_EQ(presenter.lastAlert()->message(), "There're no files to upload");
    EXPECT_EQ(presenter.lastAlert()->title(), upload->displayTitle());
    // Nothing to upload asks no service for a worker.
    EXPECT_TRUE(factory->services.empty());
}

TEST(CloudTransferInput, DownloadInputPaths)
{
    // An input path has to be text that starts with a slash: "/a.txt" passes, the relative "a.txt"
    // and the number 3 do not.
    EXPECT_TRUE(KPTask_Download::checkInputFile(Value(String("/a.txt"))));
    EXPECT_FALSE(KPTask_Download::checkInputFile(Value(String("a.txt"))));
    EXPECT_FALSE(KPTask_Download::checkInputFile(Value(int64_t(3))));
    auto background = KPTask::newTask<KPTask_Download>(8);
    // The two tasks differ in their stored default: a plain download does not ask for files, the
    // choosing one does.
    EXPECT_FALSE(background->storedPromptToChoose());
    EXPECT_TRUE(KPTask::newTask<KPTask_ChooseFilesToDownload>(8)->storedPromptToChoose());
}

} // namespace
