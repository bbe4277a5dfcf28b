// The performer around the run loop. Targets: a one-task action queued and run to its end in under
// 100 µs of engine overhead (queue hand-out, run thread, start and end steps), one run after the other,
// with the p50 and p99 of each run's time from queue to end reported beside the mean; and the
// 100,000-step dispatch workflow of the flow benchmark run through the whole performer within 1.2x of
// the bare loop.

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPFlatWorkflow.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "support/BenchSupport.h"
#include "support/FlowWorkload.h"
#include "support/TemporaryFolder.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Orvex;

namespace {

constexpr int64_t itemCount = 10000;

OrvexBench::TemporaryFolder& dataRoot()
{
    static OrvexBench::TemporaryFolder folder("orvex-bench-engine");
    return folder;
}

// Wakes the benchmark when a run has ended, and counts the steps of the runs as the performer tells them.
class EndSignal final : public Object, public KPActionPerformerDelegate {
public:
    void performStartedForTask(KPRuntimeActionContext*, KPTask*) override { ++steps; }
    void performEnded(KPRuntimeActionContext*, int64_t result) override
    {
        {
            std::lock_guard lock(m_lock);
            ++m_ended;
            m_lastResult = result;
        }
        m_condition.notify_one();
    }
    int64_t waitFor(int64_t count)
    {
        std::unique_lock lock(m_lock);
        m_condition.wait(lock, [&] { return m_ended >= count; });
        return m_lastResult;
    }

    // Written on the run thread before the run ends; read after `waitFor`.
    int64_t steps { 0 };

private:
    std::mutex m_lock;
    std::condition_variable m_condition;
    int64_t m_ended { 0 };
    int64_t m_lastResult { -1 };
};

// The delegate hears of a run's end before its last end steps (usage, feedback) are taken: the
// performer is left only once its run thread is idle, so that nothing of a run outlives the benchmark.
void waitUntilIdle(const KPActionPerformer& performer)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (performer.isRunThreadBusy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

double percentile(std::vector<double>& samples, double fraction)
{
    if (samples.empty())
        return 0;
    size_t index = std::min(samples.size() - 1, size_t(fraction * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(index), samples.end());
    return samples[index];
}

void BM_QueueAndRunOneTaskAction(benchmark::State& state)
{
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    auto action = KPAction::actionWithUid("7E2A1C3B-5D4F-4A6B-8C9D-0E1F2A3B4C5D", "Bench", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ KPTask::newTask<KPTask_Comment>(1) }), nullptr);
    auto performer = make<KPActionPerformer>();
    auto signal = make<EndSignal>();
    performer->setActive(true);
    int64_t runs = 0;
    std::vector<double> latencies;
    latencies.reserve(size_t(state.max_iterations));
    double cpu = OrvexBench::cpuSeconds();
    int64_t failed = 0;
    int64_t stepsBefore = signal->steps;
    for (auto _ : state) {
        auto queued = std::chrono::steady_clock::now();
        performer->queueAction(action, nullptr, nullptr, signal);
        failed += signal->waitFor(++runs) != 0;
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - queued).count());
    }
    OrvexBench::reportCPUTime(state, cpu);
    // Every run succeeded and performed its task.
    if (failed || signal->steps - stepsBefore != runs)
        state.SkipWithError("a run failed or missed its task");
    waitUntilIdle(*performer);
    performer->setActive(false);
    state.SetItemsProcessed(runs);
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_QueueAndRunOneTaskAction)->Iterations(10000)->Unit(benchmark::kMicrosecond);

RefPtr<KPAction> dispatchAction()
{
    return KPAction::actionWithUid("3C8B2E4F-6A1D-4B7E-9F20-1A2B3C4D5E6F", "Dispatch", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray(OrvexBench::dispatchLoopTasks()), nullptr);
}

// The steps of a run of the dispatch workflow over `itemCount` items: ten a pass and the loop's last decision.
constexpr int64_t dispatchSteps = itemCount * 10 + 1;

class CountingClient final : public KPWorkflowRunnerClient {
public:
    void willPerformTask(KPRuntimeActionContext&, KPTask&) override { ++steps; }
    int64_t steps { 0 };
};

// The same workflow as the flow benchmark's dispatch loop, on the bare loop: the peer.
struct BareDispatch {
    RefPtr<KPAction> action { dispatchAction() };
    KPFlatWorkflow workflow { KPWorkflowRunner::tasksForRun(*action) };
    RefPtr<KPRuntimeActionContext> context { KPRuntimeActionContext::initWithAction(action) };
    CountingClient client;

    BareDispatch()
    {
        KPWorkflowRunner::prepareRunContext(*context, *action);
        context->setValueForVariable(String("items"), Value(OrvexBench::numberList(itemCount)));
    }
    // Whether the run succeeded with every step performed.
    bool run()
    {
        int64_t before = client.steps;
        context->setCurrentTaskIndex(0);
        bool succeeded = KPWorkflowRunner(*context, workflow, client).run().result == KPTaskResult::Success;
        return succeeded && client.steps - before == dispatchSteps;
    }
};

// The same workflow queued and run through the performer: clone, run thread, delegates, logs, end steps.
struct PerformerDispatch {
    RefPtr<KPAction> action { dispatchAction() };
    RefPtr<KPActionPerformer> performer { make<KPActionPerformer>() };
    RefPtr<EndSignal> signal { make<EndSignal>() };
    RefPtr<Array> items { OrvexBench::numberList(itemCount) };
    int64_t runs { 0 };

    PerformerDispatch() { performer->setActive(true); }
    ~PerformerDispatch()
    {
        waitUntilIdle(*performer);
        performer->setActive(false);
    }
    // Ends once the run thread has taken the run's last end steps too: timed in turn with the bare loop,
    // they would otherwise run inside the bare loop's time on the one CPU.
    bool run()
    {
        int64_t before = signal->steps;
        performer->queueAction(action, Dictionary::create({ { String("items"), Value(items) } }), nullptr, signal);
        bool succeeded = signal->waitFor(++runs) == 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (performer->isRunThreadBusy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return succeeded && !performer->isRunThreadBusy() && signal->steps - before == dispatchSteps;
    }
};

// Both are timed by the wall clock, the time a caller waits: the performer's main thread only waits.
void BM_DispatchLoopInTurn(benchmark::State& state)
{
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    BareDispatch bare;
    PerformerDispatch performer;
    OrvexBench::measureInTurn(state, [&] { return performer.run(); }, [&] { return bare.run(); });
}
BENCHMARK(BM_DispatchLoopInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    {
        BareDispatch bare;
        PerformerDispatch performer;
        OrvexBench::expectSame("both dispatch runs succeed with every step", bare.run() && performer.run());
    }
    OrvexBench::RatioTable table;
    table.compareLimit("queue and run a one-task action", "BM_QueueAndRunOneTaskAction", 100e-6);
    table.compareInTurn("100,000 steps through the performer, against the bare loop", "BM_DispatchLoopInTurn", 1.2);
    return table.run(argc, argv);
}
