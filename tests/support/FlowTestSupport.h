#pragma once

#include "support/TestSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TaskResultCodes.h"
#include "engine/KPTask.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "runtime/Value.h"
#include "ui/ScriptedPresenter.h"
#include <functional>
#include <gtest/gtest.h>
#include <vector>

class KPAction;
class KPRuntimeActionContext;
namespace Orvex {
class Thread;
}

// A task that does what the test says: answers a fixed result, or runs a step of the test's own.
class FlowProbe final : public KPTask {
    ORVEX_OBJECT(FlowProbe, KPTask)
public:
    using Step = std::function<int32_t(KPRuntimeActionContext&, FlowProbe&)>;
    static Orvex::RefPtr<FlowProbe> create(const char* title, int32_t result = 0);
    static Orvex::RefPtr<FlowProbe> create(const char* title, Step);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // A copy does what the probe does, as copies of a task made for a run (called or included
    // workflows) must.
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    int32_t m_result { 0 };
    Step m_step;
};

namespace OrvexTest {

// Serves the main loop until the run on the thread has finished, then joins it; answers whether it
// ended within the limit. A run still going then fails the test and is cancelled; one that does not end
// 5 s after its cancel cannot be joined, and ends the test's process rather than waiting for ever.
bool joinRunWithin(Orvex::Thread&, const std::function<bool()>& finished, std::chrono::milliseconds limit);


// Records what the loop tells its client.
class RunRecorder final : public KPWorkflowRunnerClient {
public:
    void performStartedForTask(KPRuntimeActionContext&, KPTask&) override;
    void performEndedForTask(KPRuntimeActionContext&, KPTask&, KPTaskResult result) override;
    void willPerformTask(KPRuntimeActionContext&, KPTask&) override;
    void taskFailed(KPRuntimeActionContext&, KPTask&, const Orvex::String& message) override;
    void saveSuspendedAction(KPRuntimeActionContext&, size_t index) override;
    void runContinuesAfterTask(KPRuntimeActionContext&, KPTask&) override;

    // Titles of the tasks performed, in order; titles and results of every task that ended.
    std::vector<Orvex::String> performed;
    std::vector<Orvex::String> started;
    std::vector<std::pair<Orvex::String, int64_t>> ended;
    std::vector<Orvex::String> failures;
    std::vector<size_t> parked;
    // What the performer does when a failed task lets the run go on (a called workflow returns).
    std::function<void(KPRuntimeActionContext&, KPTask&)> continues;
};

struct RunResult {
    // Ends the run as the performer does: the context lets go of the action, whose tasks may still hold
    // the context (a suspended task does).
    ~RunResult();
    KPWorkflowRunner::Outcome outcome;
    Orvex::RefPtr<KPRuntimeActionContext> context;
    RunRecorder recorder;
    Orvex::Value variable(const char* name) const;
};

// A data root of its own, the plain presenter (nothing can be shown) unless a test installs the scripted
// one, and the process's interface style as it was.
class FlowTest : public ::testing::Test {
public:
    FlowTest();
    ~FlowTest() override;

    static Orvex::RefPtr<KPAction> makeAction(const std::vector<Orvex::RefPtr<KPTask>>& tasks);
    // Runs the action's main workflow through the loop on this thread, after the start steps.
    static std::unique_ptr<RunResult> run(const Orvex::RefPtr<KPAction>&, const Orvex::Dictionary* arguments = nullptr);
    static std::unique_ptr<RunResult> run(const std::vector<Orvex::RefPtr<KPTask>>& tasks);
    // As the performer prepares a run, on a copy of the action: included actions expanded (a failure ends the run with 1 before its
    // first task), the action's other workflows appended for calls; a failed task inside a called
    // workflow returns from it.
    static std::unique_ptr<RunResult> runPrepared(const Orvex::RefPtr<KPAction>&, const Orvex::Dictionary* arguments = nullptr);
    // The same on a thread of its own, serving the main loop meanwhile, as a performer's run thread does.
    static std::unique_ptr<RunResult> runOnThread(const Orvex::RefPtr<KPAction>&);
    static std::unique_ptr<RunResult> runOnThread(std::function<std::unique_ptr<RunResult>()>);
    // Installs a scripted presenter for the rest of the test.
    Orvex::ScriptedPresenter& scripted();

protected:
    TemporaryDirectory m_root;
    ScopedEnvironment m_environment;
    Orvex::RefPtr<Orvex::ScriptedPresenter> m_presenter;
};

} // namespace OrvexTest
