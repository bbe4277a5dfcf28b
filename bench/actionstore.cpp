// The action store with 2,000 actions: loading the index and every record from the suite, the first time
// in a fresh process (as an executable does when it starts) and again in a warm one (a new store each
// time, freed again inside the timing), the index alone, adding one action, and importing a file of all
// 2,000 into an empty store in a fresh process.
// Limit: 200 ms for loading the index and every record, first and warm; the import within 3x of the
// first load.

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
#include <functional>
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
constexpr const char* importOption = "--import-into";

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The child's side: one piece of work timed in this process, from the store's creation to its release.
// Writes "<actions> <wall seconds> <CPU seconds>" to standard output.
int timeInThisProcess(const char* root, const std::function<size_t()>& work)
{
    setenv("ORVEX_HOME", root, 1);
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuSeconds();
    size_t count = work();
    double cpu = cpuSeconds() - cpuStart;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.9f %.9f\n", count, wall, cpu);
    return 0;
}

// The first load of this process, in the data root given.
int firstLoadInThisProcess(const char* root)
{
    return timeInThisProcess(root, loadEveryRecord);
}

// The share file of every action of the prepared store, written once.
const std::filesystem::path& shareFile()
{
    static const std::filesystem::path file = [] {
        prepareStore();
        auto store = make<KPActionDataSource>();
        store->load();
        auto actions = Array::create();
        auto entries = store->allActionEntries(true);
        for (const auto& element : *entries)
            actions->append(element.as<KPActionEntry>()->action());
        auto path = dataRoot() / "all.actions";
        if (actions->count() != actionCount || !store->storeActions(*actions, String(path.string())))
            OrvexBench::expectSame("the share file holds every action", false);
        return path;
    }();
    return file;
}

// `orvex import` of the share file into an empty store in the data root given, as a user's first import.
int importInThisProcess(const char* root, const char* file)
{
    return timeInThisProcess(root, [file] {
        auto store = make<KPActionDataSource>();
        store->load();
        auto added = store->importActionsFromFile(String(file));
        return added ? added->count() : size_t(0);
    });
}

// Starts this program again with the arguments and takes the timing it reports: the time a freshly
// started executable spends on the work (the process's start is not counted).
bool timeInFreshProcess(benchmark::State& state, std::vector<std::string> arguments, double& cpuTotal)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int channel[2];
    if (pipe(channel) != 0) {
        state.SkipWithError("no pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    std::vector<char*> argv { self.data() };
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string output;
    char buffer[256];
    for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(count));
    close(channel[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status)) {
        state.SkipWithError("the timed process failed");
        return false;
    }
    size_t count = 0;
    double wall = 0, cpu = 0;
    if (std::sscanf(output.c_str(), "%zu %lf %lf", &count, &wall, &cpu) != 3 || count != actionCount) {
        state.SkipWithError("actions missing");
        return false;
    }
    state.SetIterationTime(wall);
    cpuTotal += cpu;
    return true;
}

// The time a freshly started executable spends on its first load of 2,000 actions.
void firstLoadInFreshProcess(benchmark::State& state)
{
    prepareStore();
    double cpuTotal = 0;
    for (auto _ : state) {
        if (!timeInFreshProcess(state, { firstLoadOption, dataRoot().string() }, cpuTotal))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
}

// The time a freshly started executable spends importing a file of 2,000 actions into an empty store.
void importIntoFreshProcess(benchmark::State& state)
{
    std::string file = shareFile().string();
    double cpuTotal = 0;
    size_t iteration = 0;
    for (auto _ : state) {
        auto root = dataRoot() / ("import-" + std::to_string(iteration++));
        std::filesystem::create_directories(root);
        bool timed = timeInFreshProcess(state, { importOption, root.string(), file }, cpuTotal);
        std::filesystem::remove_all(root);
        if (!timed)
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
}

// Several repetitions of the import and of the load it is compared with, interleaved, judged by their
// medians: load that comes and goes then falls on both alike.
BENCHMARK(firstLoadInFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(importIntoFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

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
    if (argc == 4 && !std::strcmp(argv[1], importOption))
        return importInThisProcess(argv[2], argv[3]);
    // Options given on the command line come later and take precedence.
    std::vector<char*> arguments(argv, argv + argc);
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    OrvexBench::RatioTable table;
    table.compareLimit("2,000 actions: first load in a fresh process", "firstLoadInFreshProcess", 0.2);
    table.compareLimit("2,000 actions: index and every record, warm", "loadIndexAndRecords", 0.2);
    table.comparePeer("2,000 actions: import / first load", "importIntoFreshProcess", "firstLoadInFreshProcess", 3);
    return table.run(argc, argv);
}
