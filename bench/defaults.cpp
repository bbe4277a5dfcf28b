// Defaults suite throughput: 10,000 set+get pairs on one app-group suite. Limit: one second.

#include "defaults/UserDefaults.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvex;

namespace {

constexpr int pairs = 10000;
const char* const suiteName = "group.61lanterns.orvex.statistics";

const std::vector<String>& keys()
{
    // Built on the first call and kept. main calls keys() before the benchmarks run, so making the
    // 10,000 strings stays out of the timed loop.
    static const std::vector<String> made = [] {
        std::vector<String> keys;
        for (int i = 0; i < pairs; ++i)
            keys.emplace_back("actionUsage." + std::to_string(i));
        return keys;
    }();
    return made;
}

void setAndGetPairs(benchmark::State& state)
{
    auto suite = UserDefaults::suite(suiteName);
    int64_t round = 0;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            // Adding the round changes each key's value from one iteration to the next: key 5 is
            // given 5, then 6, so the loop doesn't set the same value twice running.
            suite->setInteger(round + i, keys()[i]);
            benchmark::DoNotOptimize(suite->integerForKey(keys()[i]));
        }
        ++round;
    }
}
BENCHMARK(setAndGetPairs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    static OrvexBench::TemporaryFolder root("defaults");
    setenv("ORVEX_HOME", root.path().c_str(), 1);
    auto suite = UserDefaults::suite(suiteName);
    // The timed loop discards what it reads, so only this pair checks that a set value comes back.
    suite->setInteger(42, keys().back());
    OrvexBench::expectSame("a set integer read back", suite->integerForKey(keys().back()) == 42);

    OrvexBench::RatioTable table;
    // One iteration covers all 10,000 pairs, so the limit of one second allows 100 µs a pair.
    table.compareLimit("10,000 defaults set+get pairs", "setAndGetPairs", 1);
    return table.run(argc, argv);
}
