// The run loop and the flow tasks. Targets: at least 3,000,000 steps a second of dispatch (the loop, the
// "$nextTask" jumps and the context bookkeeping) over a For Each of 10,000 items whose body does no work
// of its own, that is under 333 ns a step; the same loop with Set Variables and an IF in its body is
// reported beside it, and its memory must not grow with the number of steps (checked before the
// benchmarks run). A chain of 100 Evaluate steps "$(n)+1" into n: under 0.34 µs a step, a tenth of the
// 3.4 µs an established flow engine spends on such a step on these machines.

#include "engine/KPFlatWorkflow.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "support/BenchSupport.h"
#include "support/FlowWorkload.h"
#include "support/TemporaryFolder.h"
#include "tasks/flow/KPTask_Comment.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_Evaluate.h"
#include "tasks/flow/KPTask_ForEach.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_InitVariables.h"
#include "utilities/KPNamedValue.h"
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

using namespace Orvex;

// Live allocations are counted, so that the loop can be shown to hold no more memory for more steps.
namespace {
std::atomic<int64_t> s_live { 0 };
std::atomic<int64_t> s_peak { 0 };
}

void* operator new(size_t size)
{
    int64_t live = s_live.fetch_add(1, std::memory_order_relaxed) + 1;
    int64_t peak = s_peak.load(std::memory_order_relaxed);
    while (live > peak && !s_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) { }
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// The replacement new above takes its memory from malloc, so free is the matching release; the compiler
// only sees a delete handing a new's pointer to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    if (memory)
        s_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    if (memory)
        s_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

constexpr int64_t itemCount = 10000;
constexpr int64_t chainLength = 100;

OrvexBench::TemporaryFolder& dataRoot()
{
    static OrvexBench::TemporaryFolder folder("orvex-bench-flow");
    return folder;
}

class CountingClient final : public KPWorkflowRunnerClient {
public:
    void willPerformTask(KPRuntimeActionContext&, KPTask&) override { ++steps; }
    bool isCancelled() override { return false; }
    int64_t steps { 0 };
};

// One action, its flat list and a run context, reused by every iteration.
struct Prepared {
    RefPtr<KPAction> action;
    std::unique_ptr<KPFlatWorkflow> workflow;
    RefPtr<KPRuntimeActionContext> context;
    CountingClient client;

    explicit Prepared(const std::vector<RefPtr<KPTask>>& tasks)
    {
        action = KPAction::actionWithUid("0D3B7C52-1A7E-4C84-9E0F-5B1A2C3D4E5F", "Bench", nullptr, 0, nullptr,
            KPTasks::tasksWithTaskArray(tasks), nullptr);
        workflow = std::make_unique<KPFlatWorkflow>(KPWorkflowRunner::tasksForRun(*action));
        context = KPRuntimeActionContext::initWithAction(action);
        KPWorkflowRunner::prepareRunContext(*context, *action);
    }

    int64_t run()
    {
        context->setCurrentTaskIndex(0);
        return resultCode(KPWorkflowRunner(*context, *workflow, client).run().result);
    }
};

std::unique_ptr<Prepared> emptyLoop(int64_t count)
{
    auto prepared = std::make_unique<Prepared>(OrvexBench::dispatchLoopTasks());
    prepared->context->setValueForVariable(String("items"), Value(OrvexBench::numberList(count)));
    return prepared;
}

// The same ten steps a pass with work: Set Variables, and an IF whose block holds two tasks.
std::unique_ptr<Prepared> workingLoop(int64_t count)
{
    auto set = KPTask::newTask<KPTask_InitVariables>(1);
    set->setStatements(Array::create({ Value(KPNamedValue::valueWithName("last", "item")) }));
    auto branch = KPTask_If::ifWithExpression("$item >= 0", { OrvexBench::commentTask(), OrvexBench::commentTask() }, { OrvexBench::commentTask() });
    auto prepared = std::make_unique<Prepared>(std::vector<RefPtr<KPTask>> {
        KPTask_ForEach::forEachWithLoopVariable("item", "items", { set, branch, OrvexBench::commentTask(), OrvexBench::commentTask(), OrvexBench::commentTask(), OrvexBench::commentTask() }) });
    prepared->context->setValueForVariable(String("items"), Value(OrvexBench::numberList(count)));
    return prepared;
}

std::unique_ptr<Prepared> evaluateChain()
{
    std::vector<RefPtr<KPTask>> tasks;
    for (int64_t i = 0; i < chainLength; ++i) {
        auto step = KPTask::newTask<KPTask_Evaluate>(1);
        step->setDefaultValue(Value("$(n)+1"));
        step->setLocalOutVariable("n");
        tasks.push_back(step);
    }
    return std::make_unique<Prepared>(tasks);
}

Prepared& sharedEmptyLoop()
{
    static auto prepared = emptyLoop(itemCount);
    return *prepared;
}

Prepared& sharedWorkingLoop()
{
    static auto prepared = workingLoop(itemCount);
    return *prepared;
}

Prepared& sharedChain()
{
    static auto prepared = evaluateChain();
    return *prepared;
}

// Runs the prepared loop once an iteration and reports the steps of a run beside the time.
void runLoop(benchmark::State& state, Prepared& prepared)
{
    int64_t before = prepared.client.steps;
    for (auto _ : state)
        benchmark::DoNotOptimize(prepared.run());
    state.counters["steps/run"] = static_cast<double>(prepared.client.steps - before) / static_cast<double>(state.iterations());
}

void loopDispatch(benchmark::State& state)
{
    runLoop(state, sharedEmptyLoop());
}
BENCHMARK(loopDispatch)->Unit(benchmark::kMillisecond);

void loopWithSetVariablesAndIf(benchmark::State& state)
{
    runLoop(state, sharedWorkingLoop());
}
BENCHMARK(loopWithSetVariablesAndIf)->Unit(benchmark::kMillisecond);

void evaluateChainRun(benchmark::State& state)
{
    auto& prepared = sharedChain();
    for (auto _ : state) {
        prepared.context->setValueForVariable(String("n"), Value(int64_t(0)));
        benchmark::DoNotOptimize(prepared.run());
    }
}
BENCHMARK(evaluateChainRun)->Unit(benchmark::kMicrosecond);

// The most memory held at once during a run of the loop over `count` items, in allocations.
int64_t peakLiveDuringRun(int64_t count)
{
    auto prepared = workingLoop(count);
    prepared->run(); // compiled forms and caches are made by the first run
    s_peak = s_live.load();
    int64_t base = s_live.load();
    prepared->run();
    return s_peak.load() - base;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);

    auto& working = sharedWorkingLoop();
    int64_t before = working.client.steps;
    OrvexBench::expectSame("the working loop succeeds", working.run() == 0);
    OrvexBench::expectSame("100,000 steps a run", working.client.steps - before == itemCount * 10 + 1);
    auto& empty = sharedEmptyLoop();
    before = empty.client.steps;
    OrvexBench::expectSame("the empty loop succeeds", empty.run() == 0);
    OrvexBench::expectSame("the same steps without work", empty.client.steps - before == itemCount * 10 + 1);
    auto& chain = sharedChain();
    chain.context->setValueForVariable(String("n"), Value(int64_t(0)));
    OrvexBench::expectSame("the chain succeeds", chain.run() == 0);
    OrvexBench::expectSame("the chain counts to 100", chain.context->valueForVariable(String("n")).doubleValue() == chainLength);

    int64_t small = peakLiveDuringRun(1000);
    int64_t large = peakLiveDuringRun(itemCount * 10);
    OrvexBench::expectSame("memory does not grow with the steps", large - small < 64);

    OrvexBench::RatioTable table;
    table.compareLimit("a run of 100,000 steps of dispatch (3,000,000 steps/s)", "loopDispatch", 100000 / 3e6);
    table.reportPeer("the same loop with Set Variables and IF, against dispatch alone", "loopWithSetVariablesAndIf", "loopDispatch");
    table.compareLimit("100 Evaluate steps of $(n)+1 into n (0.34 µs a step)", "evaluateChainRun", chainLength * 0.34e-6);
    return table.run(argc, argv);
}
