// The performer around the run loop. Target: a one-task action queued and run to its end in under
// 100 µs of engine overhead (queue hand-out, run thread, start and end steps), one run after the other.

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "engine/KPLocalActionContext.h"
#include "runtime/ClassBuilder.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "tasks/flow/KPTask_Comment.h"
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

using namespace Orvex;

namespace {

OrvexBench::TemporaryFolder& dataRoot()
{
    static OrvexBench::TemporaryFolder folder("orvex-bench-engine");
    return folder;
}

// Wakes the benchmark when a run has ended.
class EndSignal final : public Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext*, int64_t) override
    {
        {
            std::lock_guard lock(m_lock);
            ++m_ended;
        }
        m_condition.notify_one();
    }
    void waitFor(int64_t count)
    {
        std::unique_lock lock(m_lock);
        m_condition.wait(lock, [&] { return m_ended >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_condition;
    int64_t m_ended { 0 };
};

void BM_QueueAndRunOneTaskAction(benchmark::State& state)
{
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    auto action = KPAction::actionWithUid("7E2A1C3B-5D4F-4A6B-8C9D-0E1F2A3B4C5D", "Bench", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ KPTask::newTask<KPTask_Comment>(1) }), nullptr);
    auto performer = make<KPActionPerformer>();
    auto signal = make<EndSignal>();
    performer->setActive(true);
    int64_t runs = 0;
    for (auto _ : state) {
        performer->queueAction(action, nullptr, nullptr, signal);
        signal->waitFor(++runs);
    }
    performer->setActive(false);
    state.SetItemsProcessed(runs);
}
BENCHMARK(BM_QueueAndRunOneTaskAction)->Iterations(10000);

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::RatioTable table;
    table.compareLimit("queue and run a one-task action", "BM_QueueAndRunOneTaskAction", 100e-6);
    return table.run(argc, argv);
}
