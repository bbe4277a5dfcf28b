// Predicates: parsing a typical condition, and a parsed predicate applied to 10,000 dictionaries, bare and
// through a context's filter. Targets: parsing under 5 µs; the filter of 10,000 under 20 ms. The context's
// filter is measured without a limit of its own: it also assigns and removes "$element" and "self" for
// each element, and the context layer's assignments dominate its time.

#include "predicate/Predicate.h"
#include "engine/KPActionContext.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/BenchSupport.h"
#include <benchmark/benchmark.h>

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

RefPtr<Array> filtered(const Array& list, const Predicate& predicate)
{
    auto kept = Array::create();
    for (const auto& element : list) {
        if (predicate.evaluate(element))
            kept->append(element);
    }
    return kept;
}

void filterTenThousandDictionaries(benchmark::State& state)
{
    auto list = people();
    auto predicate = Predicate::parse(filterCondition);
    for (auto _ : state)
        benchmark::DoNotOptimize(filtered(*list, *predicate));
}
BENCHMARK(filterTenThousandDictionaries)->Unit(benchmark::kMillisecond);

void contextFilterTenThousandDictionaries(benchmark::State& state)
{
    auto list = people();
    auto context = make<KPActionContext>();
    const String expression(filterCondition);
    for (auto _ : state)
        benchmark::DoNotOptimize(KPActionContext::filteredArray(*list, expression, *context));
}
BENCHMARK(contextFilterTenThousandDictionaries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    auto list = people();
    size_t expected = expectedKept(*list);
    OrvexBench::expectSame("the filter", filtered(*list, *Predicate::parse(filterCondition))->count() == expected);
    OrvexBench::expectSame("the context's filter",
        KPActionContext::filteredArray(*list, filterCondition, *make<KPActionContext>())->count() == expected);

    OrvexBench::RatioTable table;
    table.compareLimit("parsing a typical condition", "parseTypicalCondition", 5e-6);
    table.compareLimit("a parsed predicate over 10,000 dictionaries", "filterTenThousandDictionaries", 20e-3);
    return table.run(argc, argv);
}
