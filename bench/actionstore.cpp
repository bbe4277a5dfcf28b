// The action store with 2,000 actions: loading the index and every record from the suite, the first time
// in a fresh process (as an executable does when it starts) and again in a warm one (a new store each
// time, freed again inside the timing), the index alone, and adding one action.
// Limit: 200 ms for loading the index and every record, first and warm.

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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

// The data root, made at the first use and removed when the program ends (also when a check ends it).
const std::filesystem::path& dataRoot()
{
    static const OrvexBench::TemporaryFolder root("store");
    return root.path();
}

// The data root holding 2,000 actions, made once.
void prepareStore()
{
    static const bool prepared = [] {
        setenv("ORVEX_HOME", dataRoot().c_str(), 1);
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

// Loads the index and every record with a new store and frees it again; answers how many records loaded.
size_t loadEveryRecord()
{
    auto store = make<KPActionDataSource>();
    store->load();
    size_t loaded = 0;
    auto all = store->allActionEntries(true);
    for (const auto& element : *all)
        loaded += element.as<KPActionEntry>()->action() ? 1 : 0;
    return loaded;
}

void loadIndexAndRecords(benchmark::State& state)
{
    prepareStore();
    for (auto _ : state) {
        size_t loaded = loadEveryRecord();
        if (loaded != actionCount)
            state.SkipWithError("records missing");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(loadIndexAndRecords)->Unit(benchmark::kMillisecond);

constexpr const char* firstLoadOption = "--first-load-in";

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The child's side: the first load of this process, in the data root given, timed from the store's
// creation to its release. Writes "<loaded> <wall seconds> <CPU seconds>" to standard output.
int firstLoadInThisProcess(const char* root)
{
    setenv("ORVEX_HOME", root, 1);
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuSeconds();
    size_t loaded = loadEveryRecord();
    double cpu = cpuSeconds() - cpuStart;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.9f %.9f\n", loaded, wall, cpu);
    return 0;
}

// The time a freshly started executable spends on its first load: each iteration starts this program
// again, which loads once and reports its own timing (the process's start is not counted).
void firstLoadInFreshProcess(benchmark::State& state)
{
    prepareStore();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string root = dataRoot().string();
    double cpuTotal = 0;
    for (auto _ : state) {
        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        char* argv[] = { self.data(), const_cast<char*>(firstLoadOption), root.data(), nullptr };
        pid_t child = -1;
        int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(channel[1]);
        std::string output;
        char buffer[256];
        for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, size_t(count));
        close(channel[0]);
        int status = 0;
        if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status)) {
            state.SkipWithError("the loading process failed");
            break;
        }
        size_t loaded = 0;
        double wall = 0, cpu = 0;
        if (std::sscanf(output.c_str(), "%zu %lf %lf", &loaded, &wall, &cpu) != 3 || loaded != actionCount) {
            state.SkipWithError("records missing");
            break;
        }
        state.SetIterationTime(wall);
        cpuTotal += cpu;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(firstLoadInFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    if (argc == 3 && !std::strcmp(argv[1], firstLoadOption))
        return firstLoadInThisProcess(argv[2]);
    OrvexBench::RatioTable table;
    table.compareLimit("2,000 actions: first load in a fresh process", "firstLoadInFreshProcess", 0.2);
    table.compareLimit("2,000 actions: index and every record, warm", "loadIndexAndRecords", 0.2);
    return table.run(argc, argv);
}
