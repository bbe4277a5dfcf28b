// The action store with 2,000 actions: loading the index and every record from the suite, cold (a new
// store each time, freed again inside the timing), the index alone, and adding one action.
// Limit: 200 ms for loading the index and every record.

#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace Orvex;

namespace {

constexpr int actionCount = 2000;

RefPtr<KPAction> typicalAction(int index)
{
    auto runtime = make<KPTasks>();
    for (int step = 0; step < 8; ++step) {
        auto task = make<KPTask>();
        task->setTitle(format("Step %d of $(a:total)", { step }));
        task->setIn(format("a:input%d", { step })).setOut("+a:results");
        task->setDefaultValue("Hello $(name)");
        runtime->addTask(task);
    }
    auto action = KPAction::actionWithUid(
        UUID::createString(), format("Action %d", { index }), nullptr, index, nullptr, runtime, nullptr);
    action->setShortUID(format("a%d", { index }));
    action->setTags("home, evening");
    action->setFamily("bench");
    for (int variable = 0; variable < 5; ++variable)
        action->actionContext()->setValueForVariable(format("a:value%d", { variable }), String("some stored text"));
    return action;
}

// The data root, removed when the program ends (also when a check ends it).
OrvexBench::TemporaryFolder s_root("store");

// The data root holding 2,000 actions, made once.
void prepareStore()
{
    static const bool prepared = [] {
        setenv("ORVEX_HOME", s_root.path().c_str(), 1);
        auto store = make<KPActionDataSource>();
        store->load();
        KPActionDataSource::userDefaults()->performTransaction([&] {
            for (int index = 0; index < actionCount; ++index) {
                auto action = typicalAction(index);
                store->storeActionToUserDefaults(action);
                store->actionEntries()->append(KPActionEntry::entryWithAction(action, nullptr, store.get()));
            }
            store->storeActionIndexToUserDefaults();
        });
        return true;
    }();
    (void)prepared;
}

void loadIndexAndRecords(benchmark::State& state)
{
    prepareStore();
    for (auto _ : state) {
        auto store = make<KPActionDataSource>();
        store->load();
        size_t loaded = 0;
        auto all = store->allActionEntries(true);
        for (const auto& element : *all)
            loaded += element.as<KPActionEntry>()->action() ? 1 : 0;
        if (loaded != actionCount)
            state.SkipWithError("records missing");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(loadIndexAndRecords)->Unit(benchmark::kMillisecond);

void loadIndexOnly(benchmark::State& state)
{
    prepareStore();
    for (auto _ : state) {
        auto store = make<KPActionDataSource>();
        store->load();
        if (store->actionEntries()->count() != actionCount)
            state.SkipWithError("entries missing");
    }
}
BENCHMARK(loadIndexOnly)->Unit(benchmark::kMillisecond);

void addOneAction(benchmark::State& state)
{
    prepareStore();
    auto store = make<KPActionDataSource>();
    store->load();
    for (auto _ : state) {
        state.PauseTiming();
        auto action = typicalAction(actionCount);
        state.ResumeTiming();
        store->addAction(action, nullptr);
        state.PauseTiming();
        store->removeAction(action, nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(addOneAction)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::RatioTable table;
    table.compareLimit("2,000 actions: index and every record", "loadIndexAndRecords", 0.2);
    return table.run(argc, argv);
}
