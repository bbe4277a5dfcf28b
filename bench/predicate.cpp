// Predicates: parsing a typical condition, and a parsed predicate applied to 10,000 dictionaries, bare and
// through a context's filter. Targets: parsing under 5 µs; the filter of 10,000 under 20 ms. The context's
// filter is shown beside them without a limit of its own: it also assigns and removes "$element" and
// "self" for each element, which the context layer's assignments dominate. The program prints each
// figure beside its limit and exits non-zero when one is over or an answer is wrong.

#include "engine/KPActionContext.h"
#include "predicate/Predicate.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace Orvex;

namespace {

constexpr size_t elementCount = 10000;
const char* const typicalCondition = "a__count > 3 AND name BEGINSWITH[c] 'ab' OR $inP == nil";
const char* const filterCondition = "age >= 30 AND name BEGINSWITH[c] 'a' AND city IN {'London', 'Paris'}";

RefPtr<Array> people()
{
    static const char* const names[] = { "Ada", "alan", "Bea", "Carl", "anna" };
    static const char* const cities[] = { "London", "Paris", "Rome" };
    auto list = Array::create();
    for (size_t i = 0; i < elementCount; ++i) {
        list->append(Dictionary::create({
            { "name", String(names[i % 5]) + String::number(static_cast<int64_t>(i)) },
            { "age", static_cast<int64_t>(18 + i % 50) },
            { "city", cities[i % 3] },
        }));
    }
    return list;
}

// What the filter must keep, counted without the predicate.
size_t expectedKept(const Array& list)
{
    size_t kept = 0;
    for (const auto& element : list) {
        auto* person = element.asDictionary();
        String name = person->get("name").string();
        String city = person->get("city").string();
        if (person->get("age").longLongValue() >= 30 && (name[0] == 'a' || name[0] == 'A')
            && (city == "London" || city == "Paris"))
            ++kept;
    }
    return kept;
}

void parseTypicalCondition(benchmark::State& state)
{
    const String text(typicalCondition);
    for (auto _ : state)
        benchmark::DoNotOptimize(Predicate::parse(text));
}
BENCHMARK(parseTypicalCondition);

void filterTenThousandDictionaries(benchmark::State& state)
{
    auto list = people();
    size_t expected = expectedKept(*list);
    auto predicate = Predicate::parse(filterCondition);
    for (auto _ : state) {
        auto kept = Array::create();
        for (const auto& element : *list) {
            if (predicate->evaluate(element))
                kept->append(element);
        }
        if (kept->count() != expected)
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(filterTenThousandDictionaries)->Unit(benchmark::kMillisecond);

void contextFilterTenThousandDictionaries(benchmark::State& state)
{
    auto list = people();
    size_t expected = expectedKept(*list);
    auto context = make<KPActionContext>();
    const String expression(filterCondition);
    for (auto _ : state) {
        auto kept = KPActionContext::filteredArray(*list, expression, *context);
        if (kept->count() != expected)
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(contextFilterTenThousandDictionaries)->Unit(benchmark::kMillisecond);

// Each run's time per iteration in seconds, and whether its answers were right.
class LimitReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            results[run.benchmark_name()] = run.error_occurred ? -1 : seconds;
        }
    }
    std::map<std::string, double> results;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    LimitReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::pair<const char*, double> limits[] = {
        { "parseTypicalCondition", 5e-6 },
        { "filterTenThousandDictionaries", 20e-3 },
    };
    bool over = false;
    for (const auto& [name, limit] : limits) {
        auto found = reporter.results.find(name);
        if (found == reporter.results.end())
            continue;
        if (found->second < 0) {
            std::printf("%s: wrong answer\n", name);
            over = true;
            continue;
        }
        double ratio = found->second / limit;
        std::printf("%s: %.3g s against a limit of %.3g s (ratio %.2f)%s\n", name, found->second, limit, ratio,
            ratio > 1 ? " OVER" : "");
        over = over || ratio > 1;
    }
    if (auto found = reporter.results.find("contextFilterTenThousandDictionaries"); found != reporter.results.end()) {
        std::printf("contextFilterTenThousandDictionaries: %.3g s (%s)\n", found->second,
            found->second < 0 ? "wrong answer" : "no limit");
        over = over || found->second < 0;
    }
    return over ? 1 : 0;
}
