/*
 * Runs flow tasks that read or change stored actions, and checks both the result of the task and
 * the state it leaves behind. A test puts its actions in the shared KPActionDataSource, wraps the
 * task under test with FlowTest::makeAction, runs it, and looks the action up again by uid. Tasks
 * that may wait for an answer run through ThreadedRun, with the answers prepared before the run
 * starts; the others run directly. The data source, favorites, chooser, presenter and host support
 * are reached through static calls, so a replacement has to be in place before the run that needs
 * it.
 */
#include "FlowTaskProbes.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "fs/Paths.h"
#include "launcher/KPFavoritesChooser.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPFavoritesProvider.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "services/KPBackupSupport.h"
#include "services/KPOrvexSupport.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_ChooseAction.h"
#include "tasks/flow/KPTask_GetProjectType.h"
#include "tasks/flow/KPTask_RestoreBackup.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/flow/KPTask_ToggleBackgroundWorkflow.h"
#include "tasks/flow/KPTask_TogglePinnedFavorite.h"
#include "tasks/flow/KPTask_UpdateAction.h"
#include "ui/ScriptedPresenter.h"
#include "model/KPSettings.h"
#include "support/LoopbackHTTPServer.h"
#include "ui/ViewController.h"
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

namespace {

// In the backup test this action is in the store when the export is made, so the restore must
// bring it back. Other tests use it as an ordinary stored action.
constexpr const char* keptUID = "8C3A1F5E-0000-4000-8000-000000000001";
// Stored only after the export, so it is absent from the archive and must be gone after the
// restore.
constexpr const char* replacedUID = "8C3A1F5E-0000-4000-8000-000000000002";

// Builds an action and adds it to the data source in one step. The uid is also part of the name,
// so two stored actions differ in both.
RefPtr<KPAction> storedStateAction(const char* uid, std::vector<RefPtr<KPTask>> tasks = {})
{
    auto action = KPAction::actionWithUid(uid, String("Action ") + uid, nullptr, 0, nullptr, KPTasks::tasksWithTaskArray(tasks), nullptr);
    KPActionDataSource::dataSource()->addAction(action, nullptr);
    return action;
}

// Asks the store anew at each call, so a check sees the current state and not a pointer kept from
// before the run. The result is null for an unknown uid and also for an entry that is not a
// KPAction, because dynamic_cast yields null in both cases.
RefPtr<KPAction> stateFromStore(const String& uid)
{
    RefPtr<KPActionBase> found = KPActionDataSource::dataSource()->actionByUID(uid);
    return RefPtr<KPAction>(dynamic_cast<KPAction*>(found.get()));
}

// A host of a chosen kind.
class ProjectTypeSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(ProjectTypeSupport, KPOrvexSupport)
public:
    // Reads the field at the moment of the call, so a test can set the type after the object has
    // been created.
    int64_t projectType() const override { return type; }
    int64_t type { 0 };
};

// The favorites chooser as a test drives it.
class ScriptedChooser final : public KPFavoritesChooser {
public:
    // Posts the answer to the main run loop instead of giving it here, so the delegate hears it
    // only after present has returned. The delegate is captured by value and stays alive until
    // then; the chooser is captured as a bare pointer, so its owner must hold it until the loop
    // has run the post.
    RefPtr<ViewController> present(const RefPtr<ViewController>&, std::shared_ptr<KPFavoritesChooserDelegate> delegate) override
    {
        RunLoop::main().post([this, delegate] { answer(*delegate); });
        return make<ViewController>();
    }
    // Must be set before the posted call runs, since calling an empty std::function throws. It is
    // read at that moment, not when present is called.
    std::function<void(KPFavoritesChooserDelegate&)> answer;
};

// Returns the status of std::system, where 0 means success. In a chain joined by && the
// redirection covers the last command only, and a failure in an earlier one still gives a non-zero
// status.
int runQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

} // namespace

ORVEX_DEFINE_CLASS(ProjectTypeSupport)

using ActionStateTasks = FlowTest;

TEST_F(ActionStateTasks, ToggleBackgroundWorkflowChangesTheStoredActionOnlyWhenNeeded)
{
    auto toggle = KPTask::newTask<KPTask_ToggleBackgroundWorkflow>(1);
    toggle->setEnableWorkflow(true);
    auto action = FlowTest::makeAction({ toggle });
    auto background = KPTasks::tasksWithTaskArray({ FlowProbe::create("tick") });
    background->setTasksType(8);
    // Starts disabled so that enabling is a real change; otherwise the first check would pass even
    // if the task did nothing.
    background->setDisabled(true);
    action->setWorkflows(Array::create({ Value(background) }));
    KPActionDataSource::dataSource()->addAction(action, nullptr);
    EXPECT_EQ(toggle->displayTitle(), String("Enable Background Workflow"));

    // The run gets a clone, so the enabled flag read back below cannot come from a task that
    // merely changed the action it ran in. The change has to reach the entry in the store.
    RefPtr<KPAction> runCopy(static_cast<KPAction*>(action->clone().get()));
    auto ran = FlowTest::run(runCopy);
    EXPECT_EQ(ran->outcome.result, 0);
    ASSERT_TRUE(stateFromStore(action->uid())->backgroundWorkflow());
    EXPECT_FALSE(stateFromStore(action->uid())->backgroundWorkflow()->disabled());

    // The clone was taken before this setting changed, so the second run uses the action itself.
    toggle->setEnableWorkflow(false);
    EXPECT_EQ(toggle->displayTitle(), String("Disable Background Workflow"));
    EXPECT_EQ(FlowTest::run(action)->outcome.result, 0);
    EXPECT_TRUE(stateFromStore(action->uid())->backgroundWorkflow()->disabled());

    // An action the store does not have: nothing happens, and the run goes on.
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ KPTask::newTask<KPTask_ToggleBackgroundWorkflow>(1) }))->outcome.result, 0);
}

TEST_F(ActionStateTasks, RestoreBackupReportsHowTheRestoreEnded)
{
    scripted();
    storedStateAction(keptUID);
    TemporaryDirectory exported;
    // An empty text from the export counts as success. The export comes before the store is
    // changed, so the archive holds the first action alone of the two.
    ASSERT_TRUE(KPBackupSupport::exportAllActionsAndData(String(exported.path().string().c_str())).empty());
    // Archives named by a text are read from the process's own folders only.
    fs::path archives = fs::path(Paths::documentsFolder().utf8()) / "Archives";
    fs::create_directories(archives);
    fs::path archive = archives / "small.orvexBackup.zip";
    // Zipping from inside the exported folder makes the entry names relative to its root. Zipping
    // it by its full path would put the parent folders into the names.
    ASSERT_EQ(runQuietly("cd " + exported.path().string() + " && zip -qr " + archive.string() + " ."), 0);
    // Makes the store differ from the archive in both directions: one action to bring back and one
    // to drop. A restore that only added entries would fail the second check.
    KPActionDataSource::dataSource()->removeAction(stateFromStore(keptUID), nullptr);
    storedStateAction(replacedUID);

    // Runs one restore with the given value as its input variable, and returns the result of the
    // last ended task with the fail message. Stopping on failure is off, so the result comes from
    // the recorder and not from the outcome of the whole run.
    auto restore = [](const Value& archiveValue) {
        auto task = KPTask::newTask<KPTask_RestoreBackup>(1);
        task->setLocalInVariable("archive");
        task->setStopActionOnFail(false);
        auto arguments = Dictionary::create({ { "archive", archiveValue } });
        auto action = FlowTest::makeAction({ task });
        ThreadedRun run([action, arguments] { return FlowTest::run(action, arguments.get()); });
        EXPECT_TRUE(run.finish());
        return std::make_pair(run.result().recorder.ended.back().second, run.result().context->failMessage());
    };

    // The tap is queued before the run starts, because the question comes up while finish() is
    // still waiting for the run.
    scripted().tapActionWithTitle("Yes");
    // The path is wrapped in a one-element array here and passed as plain text further down, so
    // both forms of input are covered.
    auto restored = restore(Value(Array::create({ Value(String(archive.string().c_str())) })));
    EXPECT_EQ(restored.first, 0) << restored.second.utf8();
    EXPECT_TRUE(stateFromStore(keptUID));
    EXPECT_FALSE(stateFromStore(replacedUID));

    // An archive with an entry that leaves the folder is refused before anything changes.
    fs::path hostile = archives / "hostile.orvexBackup.zip";
    // Python's writestr keeps the entry name as given, including the leading "..". Unpacked in a
    // folder directly under Archives, that entry would land at Archives/escaped.txt, which is the
    // path checked below.
    ASSERT_EQ(runQuietly("/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('" + hostile.string()
                  + "', 'w'); z.writestr('../escaped.txt', 'x'); z.writestr('Actions/index.actions', '[]'); z.close()\""),
        0);
    auto refused = restore(Value(String(hostile.string().c_str())));
    EXPECT_EQ(refused.first, 1);
    EXPECT_TRUE(refused.second.contains("outside the destination")) << refused.second.utf8();
    EXPECT_TRUE(stateFromStore(keptUID));
    EXPECT_FALSE(fs::exists(archives / "escaped.txt"));

    scripted().tapActionWithTitle("OK");
    // A path with no file behind it ends with result 1 and the same kind of answer as having no
    // archive at all.
    auto missing = restore(Value(String("/nowhere/backup.zip")));
    EXPECT_EQ(missing.first, 1);
    EXPECT_EQ(missing.second, String("No archive to restore"));

    // A download goes to the run's folder as it arrives, and ends at the maximum response size.
    std::string large(3 << 20, 'z');
    // The handler captures the large text by reference, so the text is declared before the server
    // and outlives it.
    LoopbackHTTPServer server;
    server.server().Get("/large.zip", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(large, "application/zip");
    });
    server.start();
    // The limit is 1 << 20 = 1,048,576 bytes and the body is 3 << 20 = 3,145,728 bytes, three
    // times as much. The message must name the limit, as 1 MB.
    KPSettings::getInstance().setMaximumResponseSize(1 << 20);
    scripted().tapActionWithTitle("OK");
    auto tooLarge = restore(Value(server.base() + "/large.zip"));
    EXPECT_EQ(tooLarge.first, 1);
    EXPECT_TRUE(tooLarge.second.contains("maximum response size (1 MB)")) << tooLarge.second.utf8();
}

TEST_F(ActionStateTasks, PinnedFavoritesUpdateActionAndProjectType)
{
    auto action = storedStateAction(keptUID);
    auto pin = KPTask::newTask<KPTask_TogglePinnedFavorite>(1);
    // Two pinning tasks in one run must still leave one entry: the second finds the pin already
    // made, and the count stays 1.
    auto runner = FlowTest::makeAction({ pin, RefPtr<KPTask>(static_cast<KPTask*>(pin->clone().get())) });
    EXPECT_EQ(FlowTest::run(runner)->outcome.result, 0);
    auto pinned = KPFavoritesProvider::favorites()->pinnedFavorites();
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->count(), 1u);
    // Turns the same task into an unpinning one. Afterwards the list is still there but has a
    // count of 0.
    pin->setToggleON(false);
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ pin }))->outcome.result, 0);
    EXPECT_EQ(KPFavoritesProvider::favorites()->pinnedFavorites()->count(), 0u);

    auto update = KPTask::newTask<KPTask_UpdateAction>(1);
    update->setLocalInVariable("changed");
    update->setStopActionOnFail(false);
    // Only the clone is renamed, so the new name can reach the store only through the value passed
    // to the task. The lookup by the old uid then shows that the stored entry was updated in
    // place.
    RefPtr<KPAction> changed(static_cast<KPAction*>(action->clone().get()));
    changed->setName("Renamed");
    auto arguments = Dictionary::create({ { "changed", Value(changed) } });
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ update }), arguments.get())->outcome.result, 0);
    EXPECT_EQ(stateFromStore(keptUID)->name(), String("Renamed"));
    // Text in place of an action ends the task with 1. Since stopping on failure is off, that is
    // read from the recorder.
    auto text = Dictionary::create({ { "changed", Value(String("not an action")) } });
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ update }), text.get())->recorder.ended.back().second, 1);

    auto support = make<ProjectTypeSupport>();
    support->type = 4;
    KPOrvexSupport::setOrvexSupport(support);
    auto project = KPTask::newTask<KPTask_GetProjectType>(1);
    project->setLocalOutVariable("kind");
    auto typed = FlowTest::makeAction({ project });
    EXPECT_EQ(FlowTest::run(typed)->variable("kind"), Value(int64_t(4)));
    // Removes the host before the related tasks are made, so the Switch below is built without one
    // and later tests do not inherit it.
    KPOrvexSupport::setOrvexSupport(nullptr);
    EXPECT_TRUE(project->updateOrCreateRelatedTasks());
    // The project type task sits at index 0, so the Switch is expected right behind it at index 1.
    // asRef gives null for another kind of task, which the next assertion catches.
    auto made = typed->runtimeTasks()->tasks()->at(1).asRef<KPTask_Switch>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->localInVariable(), String("kind"));
    std::vector<String> names;
    for (const auto& member : made->cases())
        names.push_back(member->comment());
    // Compares the whole list, so the order and number of the cases matter as well as their names,
    // which are kept in each case's comment.
    EXPECT_EQ(names, (std::vector<String> { "App", "Today Widget", "Action Extension", "iMessage Extension", "Siri Extension" }));
}

// Feeds the task three answers through one chooser and expects 0 for a chosen action, 2 for a
// cancel and 1 for nothing to offer, with the out variable holding an action only in the first
// case.
TEST_F(ActionStateTasks, ChooseActionWritesTheChosenActionOrReportsCancelAndNothingToChoose)
{
    auto chosen = storedStateAction(keptUID);
    auto chooser = make<ScriptedChooser>();
    KPFavoritesChooser::setChooser(chooser);
    scripted();
    struct Case {
        const char* name;
        std::function<void(KPFavoritesChooserDelegate&)> answer;
        int64_t result;
    } cases[] = {
        { "chosen", [chosen](KPFavoritesChooserDelegate& delegate) { delegate.favoriteChosen(chosen, false); }, 0 },
        { "cancelled", [](KPFavoritesChooserDelegate& delegate) { delegate.favoriteChosen(nullptr, false); }, 2 },
        // The late Cancel after "nothing to offer" changes nothing.
        { "nothing", [](KPFavoritesChooserDelegate& delegate) {
              // A null choice alone gives 2, as in the case before. Getting 1 here shows that the
              // first answer decided the result.
              delegate.noFavorites();
              delegate.favoriteChosen(nullptr, false);
          }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the run starts, because the chooser reads it when the posted answer runs.
        chooser->answer = c.answer;
        auto task = KPTask::newTask<KPTask_ChooseAction>(1);
        task->setLocalOutVariable("picked");
        // With both stop flags off, failing and cancelling do not end the action, so the result is
        // taken from the recorder.
        task->setStopActionOnFail(false);
        task->setStopActionOnCancel(false);
        auto action = FlowTest::makeAction({ task });
        ThreadedRun run([action] { return FlowTest::run(action); });
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.result().recorder.ended.back().second, c.result);
        RefPtr<KPAction> picked = run.result().variable("picked").asRef<KPAction>();
        EXPECT_EQ(bool(picked), c.result == 0);
    }
    // Where nothing can be shown the task does not wait.
    Presenter::setCurrent(nullptr);
    auto task = KPTask::newTask<KPTask_ChooseAction>(1);
    // Runs directly without ThreadedRun, as no answer is expected. The stop flags keep their
    // defaults here, and the outcome of the run itself is 1.
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ task }))->outcome.result, 1);
    KPFavoritesChooser::setChooser(nullptr);
}
