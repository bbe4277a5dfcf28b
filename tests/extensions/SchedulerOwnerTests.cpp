#include "ExtensionProcess.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "launcher/KPSharedFavorites.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "services/KPFrameworkStartup.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

constexpr const char* childVariable = "ORVEX_TEST_SCHEDULER_CHILD";

// Notes every background run of this process in the shared record.
class BackgroundRunRecorder final : public Object, public KPActionPerformerDelegate {
public:
    explicit BackgroundRunRecorder(std::string record)
        : m_record(std::move(record))
    {
    }
    void performEnded(KPRuntimeActionContext* context, int64_t) override
    {
        if (context->valueForVariable(VAR_ACTION_PERFORM_TYPE).longLongValue() == 4)
            FileSystem::appendToFile(String(m_record), "ran " + std::to_string(::getpid()) + "\n");
    }

private:
    std::string m_record;
};

size_t linesStartingWith(const fs::path& file, const std::string& prefix)
{
    size_t count = 0;
    for (const auto& line : OrvexTest::linesOf(OrvexTest::readFile(file)))
        count += line.starts_with(prefix);
    return count;
}

// One process of the data root with its performer active, as a long-lived executable keeps it while it
// is on screen, until the test lets it go.
void runAsChild(const fs::path& folder)
{
    KPFrameworkStartup::start();
    auto store = KPActionDataSource::dataSource();
    RefPtr<KPActionBase> found = store->actionByShortUID("bgcount");
    auto* action = dynamic_cast<KPAction*>(found.get());
    ASSERT_TRUE(action);
    auto performer = KPActionPerformer::actionPerformer();
    auto recorder = make<BackgroundRunRecorder>((folder / "runs.txt").string());
    performer->addDelegate(recorder);
    performer->scheduler().addAction(*action);
    performer->setActive(true);
    FileSystem::appendToFile(String((folder / "ready.txt").string()), "ready\n");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(folder / "stop") && std::chrono::steady_clock::now() < deadline)
        RunLoop::main().runFor(std::chrono::milliseconds(20));
    performer->setActive(false);
    performer->removeDelegate(recorder.get());
}

} // namespace

// Two long-lived processes of one data root, each with its scheduler active: a background workflow that
// is due at every launch runs once, in the process that owns the scheduler.
TEST(SchedulerOwner, TwoProcessesOfOneDataRootRunABackgroundWorkflowOnce)
{
    if (const char* child = std::getenv(childVariable)) {
        runAsChild(child);
        return;
    }
    OrvexTest::TemporaryDirectory home;
    OrvexTest::TemporaryDirectory folder;
    {
        // The action as the person's own, stored under the data root the children share.
        OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
        fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "scheduler.actions";
        auto loaded = KPActionDataSource::loadActionsFromData(Data::create(OrvexTest::readFile(actions)).get());
        ASSERT_TRUE(loaded && loaded->count() == 1);
        auto store = KPActionDataSource::dataSource();
        store->addAction(RefPtr<KPActionBase>(loaded->first().as<KPActionBase>()), nullptr);
        KPActionDataSource::synchronize();
    }

    std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int index = 0; index < 2; ++index) {
        std::string command = "(env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=" + OrvexTest::shellQuoted(home.path().string()) + " "
            + childVariable + "=" + OrvexTest::shellQuoted(folder.path().string()) + " " + OrvexTest::shellQuoted(self)
            + " --gtest_filter=SchedulerOwner.TwoProcessesOfOneDataRootRunABackgroundWorkflowOnce > "
            + OrvexTest::shellQuoted((folder.path() / ("child" + std::to_string(index) + ".txt")).string()) + " 2>&1; echo done >> "
            + OrvexTest::shellQuoted((folder.path() / "done.txt").string()) + ") &";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    fs::path runs = folder.path() / "runs.txt";
    bool ready = OrvexTest::waitUntil([&] { return linesStartingWith(folder.path() / "ready.txt", "ready") == 2; }, std::chrono::seconds(30));
    EXPECT_TRUE(ready);
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return linesStartingWith(runs, "ran") >= 1; }, std::chrono::seconds(20)));
    // The other process's scheduler makes its passes meanwhile; it must not run the workflow too.
    EXPECT_FALSE(OrvexTest::waitUntil([&] { return linesStartingWith(runs, "ran") >= 2; }, std::chrono::seconds(3)))
        << OrvexTest::readFile(runs);
    FileSystem::writeAtomically(String((folder.path() / "stop").string()), std::string_view("stop"));
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return linesStartingWith(folder.path() / "done.txt", "done") == 2; }, std::chrono::seconds(30)));
    for (int index = 0; index < 2; ++index) {
        std::string child = OrvexTest::readFile(folder.path() / ("child" + std::to_string(index) + ".txt"));
        EXPECT_NE(child.find("[  PASSED  ] 1 test"), std::string::npos) << child;
    }
    EXPECT_EQ(linesStartingWith(runs, "ran"), 1u) << OrvexTest::readFile(runs);
}

// Two messages extensions active at once on one data root, each with its engine and scheduler running and
// the action among its favorites: the background workflow that is due runs once, in one of them.
TEST(SchedulerOwner, TwoExtensionsActiveAtOnceRunABackgroundWorkflowOnce)
{
    OrvexTest::TemporaryDirectory home;
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "scheduler.actions";
    std::string imported = OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() });
    ASSERT_NE(imported.find("exit=0"), std::string::npos) << imported;
    {
        // The person's scheduled action, a favorite of the conversations.
        OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
        auto store = KPActionDataSource::dataSource();
        store->loadActionIndex(false);
        RefPtr<KPActionBase> found = store->actionByShortUID("bgcount");
        auto* action = dynamic_cast<KPAction*>(found.get());
        ASSERT_TRUE(action);
        store->updateActionWithUID(action->uid(), [](KPAction& stored) { stored.setPromptToLaunch(false); });
        KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE)->addPinnedFavoriteByUID(action->uid());
        // Listed in the scheduler's suite, which every process of the data root reads as it becomes active.
        auto& scheduler = KPActionPerformer::actionPerformer()->scheduler();
        scheduler.addAction(*action);
        auto listed = scheduler.actionIDs();
        ASSERT_NE(std::find(listed.begin(), listed.end(), action->uid()), listed.end());
        scheduler.store();
    }

    fs::path stop = home.path() / "stop";
    auto output = [&](int index) { return home.path() / ("messages" + std::to_string(index) + ".txt"); };
    for (int index = 0; index < 2; ++index) {
        // Active until the test lets it resign.
        std::string command = "(cd " + OrvexTest::shellQuoted(home.path().string()) + " && (echo activate; echo grid; while [ ! -e "
            + OrvexTest::shellQuoted(stop.string()) + " ]; do sleep 0.05; done; echo resign) | env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME="
            + OrvexTest::shellQuoted(home.path().string()) + " " + OrvexTest::shellQuoted(ORVEX_MESSAGES_PROGRAM) + " --conversation > "
            + OrvexTest::shellQuoted(output(index).string()) + " 2>&1; echo done >> " + OrvexTest::shellQuoted((home.path() / "done.txt").string())
            + ") > /dev/null 2>&1 &";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    auto runsIn = [&](int index) {
        size_t count = 0;
        std::string text = OrvexTest::readFile(output(index));
        for (size_t at = text.find("Perform time for 'Counted'"); at != std::string::npos; at = text.find("Perform time for 'Counted'", at + 1))
            ++count;
        return count;
    };
    bool ready = OrvexTest::waitUntil([&] {
        return OrvexTest::readFile(output(0)).find("{\"grid\"") != std::string::npos
            && OrvexTest::readFile(output(1)).find("{\"grid\"") != std::string::npos;
    }, std::chrono::seconds(60));
    bool ran = ready && OrvexTest::waitUntil([&] { return runsIn(0) + runsIn(1) >= 1; }, std::chrono::seconds(30));
    // The other extension's scheduler makes its passes meanwhile (one each five seconds); it must not
    // run the workflow too. The owner itself runs it again only in a later minute, as it is due then.
    bool bothRan = ran && OrvexTest::waitUntil([&] { return runsIn(0) >= 1 && runsIn(1) >= 1; }, std::chrono::seconds(12));
    FileSystem::writeAtomically(String(stop.string()), std::string_view("stop"));
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return linesStartingWith(home.path() / "done.txt", "done") == 2; }, std::chrono::seconds(60)));
    std::string seen = OrvexTest::readFile(output(0)) + "\n----\n" + OrvexTest::readFile(output(1));
    EXPECT_TRUE(ready) << seen;
    EXPECT_TRUE(ran) << seen;
    EXPECT_FALSE(bothRan) << seen;
    EXPECT_TRUE(runsIn(0) == 0 || runsIn(1) == 0) << seen;
}
