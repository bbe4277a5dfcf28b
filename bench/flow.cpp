// The run loop and the flow tasks. Targets: at least 3,000,000 steps a second of dispatch (the loop, the
// "$nextTask" jumps and the context bookkeeping) over a For Each of 10,000 items whose body does no work
// of its own, that is under 333 ns a step; the same loop with Set Variables and an IF in its body is
// reported beside it. Its memory must not grow with the number of steps: a run of 100,000 items, the
// loop guard's question answered "Yes" each time it is asked, holds no more than one of 12,000 items
// (checked before the benchmarks run, with the result and the steps of both runs). A chain of 100
// Evaluate steps "$(n)+1" into n, measured two ways: warm, the same task objects run again, under 0.34 µs
// a step, a tenth of the 3.4 µs an established flow engine spends on such a step on these machines; and
// cold, as a real run goes: a fresh copy of the stored action, a new run context, the copy's flat list,
// under 1.0 µs a step.

#include "engine/KPFlatWorkflow.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "engine/KPWorkflowRunner.h"
#include "engine/KPWorkflowRunnerClient.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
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
#include "tasks/flow/KPTask_Loop.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/KPNamedValue.h"
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

using namespace Orvex;

// Until the memory check is done, live allocations are counted, so that the loop can be shown to hold no
// more memory for more steps; a cold step's allocations are counted in a pass of their own. The timed
// runs count nothing: their allocations cost what they cost a user.
namespace {
std::atomic<bool> s_counting { true };
std::atomic<int64_t> s_live { 0 };
std::atomic<int64_t> s_peak { 0 };
std::atomic<int64_t> s_allocations { 0 };
}

void* operator new(size_t size)
{
    if (s_counting.load(std::memory_order_relaxed)) {
        s_allocations.fetch_add(1, std::memory_order_relaxed);
        int64_t live = s_live.fetch_add(1, std::memory_order_relaxed) + 1;
        int64_t peak = s_peak.load(std::memory_order_relaxed);
        while (live > peak && !s_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) { }
    }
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
    if (memory && s_counting.load(std::memory_order_relaxed))
        s_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    if (memory && s_counting.load(std::memory_order_relaxed))
        s_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

constexpr int64_t itemCount = 10000;
constexpr int64_t chainLength = 100;
// Runs of the memory check: both long enough that the loop guard asks, once and nine times.
constexpr int64_t guardedItemCount = 12000;
constexpr int64_t largeItemCount = 100000;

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

// Answers "Yes" to the loop guard's question whenever it is asked, as a person letting a long loop go
// on does, and keeps nothing of the screens it was shown, so that the memory a run holds stays the
// run's own. Any other screen is left unanswered and counted.
class LoopGuardAnswerer final : public Presenter {
public:
    LoopGuardAnswerer() { makeRootViewController(); }

    bool canPresent() const override { return true; }
    void didPresent(ViewController& screen) override
    {
        RunLoop::main().post([self = RefPtr<LoopGuardAnswerer>(this), screen = RefPtr<ViewController>(&screen)] {
            auto* alert = screen->isKindOf(AlertController::staticClass()) ? static_cast<AlertController*>(screen.get()) : nullptr;
            RefPtr<AlertAction> yes = alert && alert->message().contains("repeating indefinitely") ? alert->actionWithTitle("Yes") : nullptr;
            if (yes && alert->selectAction(*yes))
                ++self->questions;
            else
                ++self->otherScreens;
        });
    }

    int64_t questions { 0 };
    int64_t otherScreens { 0 };
};

LoopGuardAnswerer& loopGuardAnswerer()
{
    static const RefPtr<LoopGuardAnswerer> answerer = [] {
        auto made = make<LoopGuardAnswerer>();
        Presenter::setCurrent(made);
        return made;
    }();
    return *answerer;
}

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

std::vector<RefPtr<KPTask>> chainTasks()
{
    std::vector<RefPtr<KPTask>> tasks;
    for (int64_t i = 0; i < chainLength; ++i) {
        auto step = KPTask::newTask<KPTask_Evaluate>(1);
        step->setDefaultValue(Value("$(n)+1"));
        step->setLocalOutVariable("n");
        tasks.push_back(step);
    }
    return tasks;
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
    static auto prepared = std::make_unique<Prepared>(chainTasks());
    return *prepared;
}

// The chain as the store holds it: read back from its stored form, never run itself.
const KPAction& storedChain()
{
    static const RefPtr<KPAction> action = [] {
        auto built = KPAction::actionWithUid("5A0C9E21-7B3D-4F6A-8E1C-2D4B6F8A0C1E", "Stored chain", nullptr, 0, nullptr,
            KPTasks::tasksWithTaskArray(chainTasks()), nullptr);
        KPJSONSerializer serializer;
        Value stored = serializer.deSerializeFromUTF8(*serializer.serializeToUTF8(Value(built), false, {}));
        return RefPtr<KPAction>(stored.as<KPAction>());
    }();
    OrvexBench::expectSame("the stored chain reads back", action && action->runtimeTasks());
    return *action;
}

struct FreshRun {
    KPTaskResult result { KPTaskResult::Failed };
    int64_t n { -1 };
    int64_t steps { 0 };
};

// What a run of a stored action does around its loop: a fresh copy of the action, a new run context
// prepared for it and the copy's flat list, whose tasks find their compiled forms, or make them.
FreshRun runStoredChain(const KPAction& stored)
{
    auto copy = RefPtr<KPAction>(static_cast<KPAction*>(stored.clone().get()));
    auto context = KPRuntimeActionContext::initWithAction(copy);
    KPWorkflowRunner::prepareRunContext(*context, *copy);
    context->setValueForVariable(String("n"), Value(int64_t(0)));
    KPFlatWorkflow workflow(KPWorkflowRunner::tasksForRun(*copy));
    CountingClient client;
    FreshRun run;
    run.result = KPWorkflowRunner(*context, workflow, client).run().result;
    run.n = context->valueForVariable(String("n")).longLongValue();
    run.steps = client.steps;
    return run;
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

// Warm: the same task objects run again, their expressions compiled by the first run.
void evaluateChainWarm(benchmark::State& state)
{
    auto& prepared = sharedChain();
    for (auto _ : state) {
        prepared.context->setValueForVariable(String("n"), Value(int64_t(0)));
        benchmark::DoNotOptimize(prepared.run());
    }
}
BENCHMARK(evaluateChainWarm)->Unit(benchmark::kMicrosecond);

// Cold: every iteration a fresh run of the stored action, as the performer starts one.
void evaluateChainCold(benchmark::State& state)
{
    const KPAction& stored = storedChain();
    constexpr int countedRuns = 10;
    s_allocations = 0;
    s_counting = true;
    for (int run = 0; run < countedRuns; ++run)
        runStoredChain(stored);
    s_counting = false;
    state.counters["allocations/step"] = static_cast<double>(s_allocations.load()) / static_cast<double>(countedRuns * chainLength);
    for (auto _ : state)
        benchmark::DoNotOptimize(runStoredChain(stored));
}
BENCHMARK(evaluateChainCold)->Unit(benchmark::kMicrosecond);

// The most memory held at once during a run of the loop over `count` items, in allocations, after a
// first run has made the compiled forms and caches. Both runs must succeed with every step performed.
int64_t peakLiveDuringRun(int64_t count)
{
    auto prepared = workingLoop(count);
    auto runChecked = [&] {
        int64_t before = prepared->client.steps;
        OrvexBench::expectSame("the long loop succeeds", prepared->run() == 0);
        OrvexBench::expectSame("the long loop performs every step", prepared->client.steps - before == count * 10 + 1);
    };
    runChecked();
    s_peak = s_live.load();
    int64_t base = s_live.load();
    runChecked();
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
    for (int run = 0; run < 2; ++run) {
        FreshRun fresh = runStoredChain(storedChain());
        OrvexBench::expectSame("a fresh run of the stored chain succeeds", fresh.result == KPTaskResult::Success);
        OrvexBench::expectSame("a fresh run of the stored chain counts to 100", fresh.n == chainLength && fresh.steps == chainLength);
    }

    // The loop guard asks every 10,001 passes; the runs go on only when it is answered.
    auto& answerer = loopGuardAnswerer();
    int64_t guarded = peakLiveDuringRun(guardedItemCount);
    int64_t questions = answerer.questions;
    int64_t large = peakLiveDuringRun(largeItemCount);
    std::printf("Most allocations held during a run: %lld for %lld items, %lld for %lld items; the loop guard "
                "answered %lld and %lld times\n",
        static_cast<long long>(guarded), static_cast<long long>(guardedItemCount), static_cast<long long>(large),
        static_cast<long long>(largeItemCount), static_cast<long long>(questions),
        static_cast<long long>(answerer.questions - questions));
    // Two runs of each size, each asked once for every 10,001 passes.
    auto asked = [](int64_t count) { return 2 * (count / KPTask_Loop::indefiniteLoopRepeatCount); };
    OrvexBench::expectSame("the loop guard was asked and answered, and nothing else shown",
        questions == asked(guardedItemCount) && answerer.questions - questions == asked(largeItemCount) && !answerer.otherScreens);
    OrvexBench::expectSame("memory does not grow with the steps", large - guarded < 64);
    s_counting = false;

    OrvexBench::RatioTable table;
    table.compareLimit("a run of 100,000 steps of dispatch (3,000,000 steps/s)", "loopDispatch", 100000 / 3e6);
    table.reportPeer("the same loop with Set Variables and IF, against dispatch alone", "loopWithSetVariablesAndIf", "loopDispatch");
    table.compareLimit("100 Evaluate steps of $(n)+1 into n, warm (0.34 µs a step)", "evaluateChainWarm", chainLength * 0.34e-6);
    table.compareLimit("a fresh run of those 100 steps, stored (1.0 µs a step)", "evaluateChainCold", chainLength * 1.0e-6);
    return table.run(argc, argv);
}
