// Many short runs of one action at once, each `orvex run` a process of its own on one data root: every
// process ends cleanly, no run loses another's "a:" or "f:" changes, and the action keeps its short
// identifier throughout.

#include "crypto/UUID.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "tasks/flow/KPTask_InitVariables.h"
#include "utilities/KPNamedValue.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// Eight processes of ten runs make 80 runs, and four names per scope make 320 "a:" and 320 "f:"
// changes in total. Seeding, running and the final count all loop over these same bounds, so a new
// value here reaches all three.
constexpr int parallelProcesses = 8;
constexpr int runsPerProcess = 10;
constexpr int namesPerRun = 4;

// Ties a run together: the same text is the workflow's display name, the argument of --workflow,
// and a part of the error file's name and of every variable name. The "r" keeps process 1, run 11
// ("w1r11") apart from process 11, run 1 ("w11r1").
std::string runName(int process, int run)
{
    return "w" + std::to_string(process) + "r" + std::to_string(run);
}

// For "a", process 3, run 7 and index 2 this gives "a:w3r7i2". No two runs assign the same name,
// so a name that is nil at the end is a lost change and not one run overwriting another.
std::string variableName(const char* scope, int process, int run, int index)
{
    return std::string(scope) + ":" + runName(process, run) + "i" + std::to_string(index);
}

// A workflow of one Set Variables task that assigns the run's own "a:" and "f:" names.
RefPtr<KPTasks> workflowForRun(int process, int run)
{
    auto statements = Array::create();
    for (int index = 0; index < namesPerRun; ++index) {
        for (const char* scope : { "a", "f" })
            statements->append(Value(KPNamedValue::valueWithName(String(variableName(scope, process, run, index)), String("1"))));
    }
    auto task = KPTask::newTask<KPTask_InitVariables>(1);
    task->setStatements(statements);
    auto workflow = KPTasks::tasksWithTaskArray({ task });
    workflow->setUid(UUID::createString());
    workflow->setDisplayName(String(runName(process, run)));
    workflow->setTasksType(16);
    return workflow;
}

class ParallelRuns : public testing::Test {
protected:
    void SetUp() override
    {
        m_program = fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex";
        // A fatal failure in SetUp makes the test framework skip the test body, so no run is tried
        // without the program.
        ASSERT_TRUE(fs::exists(m_program)) << "build the orvex target first: " << m_program;
        // Set for the test's own process as well as in each command line, so that the stores made
        // in the test body and the child processes work on the same root.
        m_environment.set("ORVEX_HOME", m_root.path().c_str());
    }

    // Runs the workflow with `orvex run`, its output dropped; the exit status, and the error text of a
    // failure.
    std::pair<int, std::string> run(const std::string& identifier, const std::string& workflow)
    {
        // One error file per workflow, since runs that overlap would otherwise write over each
        // other's text.
        fs::path err = m_root.path() / ("err-" + workflow + ".txt");
        std::string command = "ORVEX_HOME=" + OrvexTest::shellQuoted(m_root.path().string()) + " ORVEX_RESOURCES="
            + OrvexTest::shellQuoted(Paths::resourcesFolder().utf8()) + " " + OrvexTest::shellQuoted(m_program.string()) + " --headless run "
            + OrvexTest::shellQuoted(identifier) + " --workflow " + OrvexTest::shellQuoted(workflow) + " --yes </dev/null >/dev/null 2>"
            + OrvexTest::shellQuoted(err.string());
        // Blocks until the child ends, which is why the test needs a thread for each process it
        // wants running at once.
        int status = std::system(command.c_str());
        // A death by signal becomes 128 plus its number, as shells report it: signal 9 gives 137.
        // Any ending that is not a plain exit is thus non-zero and counts as a failure.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return { code, code ? OrvexTest::readFile(err) : std::string() };
    }

    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
    fs::path m_program;
};

} // namespace

TEST_F(ParallelRuns, RunsOfOneActionAtOnceEndCleanlyAndKeepEveryChange)
{
    String uid = UUID::createString();
    {
        // The block limits the seeding store to the time before the first child starts; only the
        // uid outlives it, for the comparison at the end.
        auto store = make<KPActionDataSource>();
        store->load();
        auto first = KPAction::actionWithUid(UUID::createString(), "Probe", nullptr, 0);
        first->setShortUID("probe");
        store->addAction(first, nullptr);
        // Added after "probe", a free "probe3" stays as it is: an identifier that ends in digits.
        auto action = KPAction::actionWithUid(uid, "Busy", nullptr, 1, nullptr, KPTasks::tasksWithTaskArray({}), nullptr);
        action->setShortUID("probe3");
        action->setFamily("busy");
        // No run assigns this name, so it shows whether a value from before the runs survives
        // them.
        action->actionContext()->setValueForVariable("a:kept", "before");
        auto workflows = Array::create();
        for (int process = 0; process < parallelProcesses; ++process) {
            for (int round = 0; round < runsPerProcess; ++round)
                workflows->append(Value(workflowForRun(process, round)));
        }
        action->setWorkflows(workflows);
        store->addAction(action, nullptr);
        // Every run looks the action up by this identifier, so a changed one stops the test here
        // instead of failing 80 times.
        ASSERT_EQ(action->shortUID(), "probe3");
    }

    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<std::thread> processes;
    for (int process = 0; process < parallelProcesses; ++process) {
        // The loop variable is captured by value because it moves on while the thread runs; the
        // rest is captured by reference and outlives the threads, which are joined below. Rounds
        // within a thread follow one another, so at most eight children overlap.
        processes.emplace_back([&, process] {
            for (int round = 0; round < runsPerProcess; ++round) {
                auto [code, error] = run("probe3", runName(process, round));
                if (code) {
                    std::lock_guard guard(lock);
                    failures.push_back(runName(process, round) + " exited " + std::to_string(code) + ": " + error);
                }
            }
        });
    }
    // After the joins no child is still writing and no thread touches the failures, so they are
    // read without the lock.
    for (auto& process : processes)
        process.join();
    for (const auto& failure : failures)
        ADD_FAILURE() << failure;

    // Comes before the reload, so that the "f:" check rests on what the children stored and not on
    // family state this process held from seeding.
    KPFamilyActionContext::reset();
    auto store = make<KPActionDataSource>();
    store->load();
    auto found = store->actionByShortUID("probe3");
    ASSERT_TRUE(found);
    // The identifier must still lead to the seeded action, not merely to some action.
    ASSERT_EQ(found->uid(), uid);
    auto local = dynamic_cast<KPAction*>(found.get())->actionContext();
    auto family = KPFamilyActionContext::managedContextForActionFamily("busy");
    ASSERT_TRUE(local);
    ASSERT_TRUE(family);
    int lostLocal = 0;
    int lostFamily = 0;
    for (int process = 0; process < parallelProcesses; ++process) {
        for (int round = 0; round < runsPerProcess; ++round) {
            for (int index = 0; index < namesPerRun; ++index) {
                // Adds one for each name that is missing. Only presence is counted, not the
                // assigned "1".
                lostLocal += local->valueForVariable(String(variableName("a", process, round, index))).isNil();
                lostFamily += family->valueForVariable(String(variableName("f", process, round, index))).isNil();
            }
        }
    }
    EXPECT_EQ(lostLocal, 0) << "of " << parallelProcesses * runsPerProcess * namesPerRun << " \"a:\" changes";
    EXPECT_EQ(lostFamily, 0) << "of " << parallelProcesses * runsPerProcess * namesPerRun << " \"f:\" changes";
    EXPECT_EQ(local->valueForVariable("a:kept"), Value("before"));
}
