// Variables of a run against the chain run -> local -> family -> system: reading and writing by a
// compiled reference, and expanding a 10 KB text with 500 macros. Targets: a read found in the run
// under 50 ns, a read that misses every scope under 150 ns, a write under 100 ns, none of them
// allocating (checked before the benchmarks run), and the misses as fast with the whole chain as with
// the run alone; the 10 KB text under 1 ms, parsed and expanded. The step "$(n)+1" into n (expand,
// evaluate, assign) is measured without a limit of its own: the run loop's tasks set its target.

#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPMacroText.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPVariableReference.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "utilities/NSStringExtended.h"
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

using namespace Orvex;

// Every allocation of the program is counted, so that the hot paths can be shown to make none.
namespace {
std::atomic<uint64_t> s_allocations { 0 };
}

void* operator new(size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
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
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

constexpr const char* actionUID = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
constexpr size_t macroCount = 500;

struct Chain {
    RefPtr<KPSystemActionContext> system;
    RefPtr<KPLocalActionContext> local;
    RefPtr<KPRuntimeActionContext> run;
};

// The data root of the system scope, removed when the program ends.
OrvexBench::TemporaryFolder& dataRoot()
{
    static OrvexBench::TemporaryFolder folder("variables");
    return folder;
}

// The action whose run is read, found by its family scope as the action store lets it find actions.
RefPtr<Object> benchActionByUID(const String& uid)
{
    static const RefPtr<KPAction> action = KPAction::actionWithUid(actionUID, "Variables", nullptr, 0);
    return uid == actionUID ? RefPtr<Object>(action) : nullptr;
}

// A run of an action whose scopes hold a few variables each; with `runOnly` the run has no parent.
Chain makeChain(bool runOnly)
{
    KPFamilyActionContext::setActionLookup(&benchActionByUID);
    Chain chain;
    chain.system = KPSystemActionContext::instance();
    chain.local = KPLocalActionContext::initWithActionUID(actionUID);
    chain.run = make<KPRuntimeActionContext>();
    if (!runOnly)
        chain.run->setParentContext(chain.local);
    auto& run = *chain.run;
    run.setValueForVariable("name", "Ada");
    run.setValueForVariable("n", 41);
    run.setValueForVariable("pi", 3.14159);
    run.setValueForVariable("person", Dictionary::create({ { "name", "Grace" }, { "age", 45 } }));
    run.setValueForVariable("list", Array::create({ "a", "b", "c", "d", "e" }));
    run.setValueForVariable("i", 2);
    for (int k = 0; k < 20; ++k)
        run.setValueForVariable(String("filler") + String::number(static_cast<int64_t>(k)), k);
    run.setValueForVariable("a:count", 7);
    run.setValueForVariable("f:shared", "family");
    run.setValueForVariable("s:greeting", "hello");
    return chain;
}

Chain& fullChain()
{
    static Chain chain = makeChain(false);
    return chain;
}

Chain& runOnlyChain()
{
    static Chain chain = makeChain(true);
    return chain;
}

// 10 KB of text with 500 macros of every kind: plain, dotted, indexed, formatted, defaults, alternatives
// and the outer scopes.
String tenKilobyteText()
{
    static const char* const macros[] = { "$(name)", "$(person.name)", "$(list[3])", "$(list[i])", "$(n%05d)",
        "$(pi%.2f)", "$(missing=none)", "$(missing|name)", "$(a:count)", "$(s:greeting)", "$(f:shared)",
        "$(person[\"age\"])" };
    StringBuilder text;
    for (size_t i = 0; i < macroCount; ++i) {
        text.append(String(" some words of text "));
        text.append(String(macros[i % std::size(macros)]));
    }
    return text.toString();
}

const String& textToExpand()
{
    static const String text = tenKilobyteText();
    return text;
}

uint64_t allocationsOf(const auto& work)
{
    work();
    uint64_t before = s_allocations.load();
    for (int i = 0; i < 100; ++i)
        work();
    return s_allocations.load() - before;
}

void readFoundInRun(benchmark::State& state)
{
    auto& run = *(state.range(0) ? fullChain() : runOnlyChain()).run;
    auto reference = KPVariableReference::compile("name");
    for (auto _ : state)
        benchmark::DoNotOptimize(run.valueForVariable(*reference));
}
BENCHMARK(readFoundInRun)->Arg(0)->Arg(1);

// A plain name is looked up in the run's own scope, so its miss stays flat as the chain grows.
void readMissing(benchmark::State& state)
{
    auto& run = *(state.range(0) ? fullChain() : runOnlyChain()).run;
    auto reference = KPVariableReference::compile("missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(run.valueForVariable(*reference));
}
BENCHMARK(readMissing)->Arg(0)->Arg(1);

// A prefix no scope serves is looked up in every scope of the chain: the longest miss there is. The run
// alone has no other scope to walk.
void readMissingEveryScope(benchmark::State& state)
{
    auto& run = *(state.range(0) ? fullChain() : runOnlyChain()).run;
    auto reference = KPVariableReference::compile("q:missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(run.valueForVariable(*reference));
}
BENCHMARK(readMissingEveryScope)->Arg(0)->Arg(1);

void writeRunVariable(benchmark::State& state)
{
    auto& run = *fullChain().run;
    auto reference = KPVariableReference::compile("$currentTaskIndex");
    int64_t index = 0;
    for (auto _ : state)
        run.setValueForVariable(*reference, Value(++index));
}
BENCHMARK(writeRunVariable);

void expandParsedText(benchmark::State& state)
{
    auto& run = *fullChain().run;
    auto text = KPMacroText::compile(textToExpand());
    for (auto _ : state)
        benchmark::DoNotOptimize(run.expandMacro(*text));
}
BENCHMARK(expandParsedText)->Unit(benchmark::kMicrosecond);

void expandText(benchmark::State& state)
{
    auto& run = *fullChain().run;
    const String& text = textToExpand();
    for (auto _ : state)
        benchmark::DoNotOptimize(run.expandMacro(text));
}
BENCHMARK(expandText)->Unit(benchmark::kMicrosecond);

void incrementStep(benchmark::State& state)
{
    auto& run = *fullChain().run;
    auto expression = KPMacroText::compile("$(n)+1");
    auto target = KPVariableReference::compile("n");
    for (auto _ : state)
        run.setValueForVariable(*target, NSStringExtended::evaluate(run.expandMacro(*expression)));
}
BENCHMARK(incrementStep);

} // namespace

int main(int argc, char** argv)
{
    setenv("ORVEX_HOME", dataRoot().path().c_str(), 1);
    auto& run = *fullChain().run;

    auto found = KPVariableReference::compile("name");
    auto missing = KPVariableReference::compile("missing");
    auto missingEverywhere = KPVariableReference::compile("q:missing");
    auto written = KPVariableReference::compile("$currentTaskIndex");
    OrvexBench::expectSame("the read found in the run", run.valueForVariable(*found) == Value("Ada"));
    OrvexBench::expectSame("the read that misses", !run.valueForVariable(*missing));
    OrvexBench::expectSame("the read that misses every scope", !run.valueForVariable(*missingEverywhere));
    OrvexBench::expectSame("no allocation reading a run variable",
        allocationsOf([&] { benchmark::DoNotOptimize(run.valueForVariable(*found)); }) == 0);
    OrvexBench::expectSame("no allocation missing",
        allocationsOf([&] { benchmark::DoNotOptimize(run.valueForVariable(*missing)); }) == 0);
    OrvexBench::expectSame("no allocation missing every scope",
        allocationsOf([&] { benchmark::DoNotOptimize(run.valueForVariable(*missingEverywhere)); }) == 0);
    OrvexBench::expectSame("no allocation writing a run variable",
        allocationsOf([&] { run.setValueForVariable(*written, Value(int64_t(3))); }) == 0);

    String expanded = run.expandMacro(textToExpand());
    OrvexBench::expectSame("the expansion",
        expanded.contains("some words of text Ada some words of text Grace some words of text d some words of text c "
                          "some words of text 00041 some words of text 3.14 some words of text none some words of text "
                          "Ada some words of text 7 some words of text hello some words of text family some words of "
                          "text 45"));
    OrvexBench::expectSameText(
        "the parsed expansion", run.expandMacro(*KPMacroText::compile(textToExpand())).view(), expanded.view());

    OrvexBench::RatioTable table;
    table.compareLimit("a read found in the run, run alone", "readFoundInRun/0", 50e-9);
    table.compareLimit("a read found in the run, whole chain", "readFoundInRun/1", 50e-9);
    table.compareLimit("a read that misses, run alone", "readMissing/0", 150e-9);
    table.compareLimit("a read that misses, whole chain", "readMissing/1", 150e-9);
    table.compareLimit("a read that misses every scope of the chain", "readMissingEveryScope/1", 150e-9);
    table.comparePeer("a miss through every scope, whole chain against run alone", "readMissingEveryScope/1",
        "readMissingEveryScope/0", 1.5);
    table.compareLimit("a write of a run variable", "writeRunVariable", 100e-9);
    table.compareLimit("10 KB with 500 macros, parsed once", "expandParsedText", 1e-3);
    table.compareLimit("10 KB with 500 macros, parsed and expanded", "expandText", 1e-3);
    return table.run(argc, argv);
}
