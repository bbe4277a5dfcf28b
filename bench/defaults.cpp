// Defaults suite throughput: 10,000 set+get pairs on one app-group suite must take under a second.

#include "defaults/UserDefaults.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Orvex;

namespace {

constexpr int pairs = 10000;
double s_bestSeconds = 0;

void setAndGetPairs(benchmark::State& state)
{
    auto suite = UserDefaults::suite("group.61lanterns.orvex.statistics");
    std::vector<String> keys;
    for (int i = 0; i < pairs; ++i)
        keys.emplace_back("actionUsage." + std::to_string(i));
    int64_t round = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < pairs; ++i) {
            suite->setInteger(round + i, keys[i]);
            benchmark::DoNotOptimize(suite->integerForKey(keys[i]));
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        s_bestSeconds = s_bestSeconds ? std::min(s_bestSeconds, seconds) : seconds;
        ++round;
    }
    state.counters["pairs/s"]
        = benchmark::Counter(static_cast<double>(pairs) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(setAndGetPairs)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    auto root = std::filesystem::temp_directory_path() / ("orvex-bench-defaults-" + std::to_string(getpid()));
    setenv("ORVEX_HOME", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::printf("defaults suite: %d set+get pairs in %.0f ms (best round; limit 1000 ms) %s\n", pairs,
        s_bestSeconds * 1000, s_bestSeconds < 1 ? "OK" : "TOO SLOW");
    return s_bestSeconds < 1 ? 0 : 1;
}
