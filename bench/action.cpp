// Loading and storing an action record with a 500-task main workflow and about 1 MB of its own
// variables, side by side with the bare JSON reader and writer on the same text. No target is set for
// these ratios: they show what building the action's objects costs over the JSON alone.

#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "support/BenchSupport.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include <benchmark/benchmark.h>

using namespace Orvex;

namespace {

// Times four operations on one shared JSON text: two go through the action's objects, two through
// plain values only. The builders here make a workflow and its variables and serialize them once;
// main's check is the first to ask for that text, so it exists before a benchmark starts. The load
// benchmarks read it on each pass, while the store benchmarks read it once and then write the same
// object repeatedly. The table in main pairs the results by benchmark name.
RefPtr<KPTask> plainTask(int index)
{
    auto task = make<KPTask>();
    task->setTitle(format("Step %d of $(a:total)", { index }));
    task->setIn(format("a:input%d", { index % 7 })).setOut("+a:results::Array of String");
    task->setDefaultValue("Hello $(name)");
    task->setCondition("$(count) > 3");
    return task;
}

const std::string& actionJSON()
{
    // A function-local static runs the lambda on the first call alone, so later callers share the
    // same string.
    static const std::string text = [] {
        auto runtime = make<KPTasks>();
        // The deep task count ends the loop, not the index, because a step that adds a block adds
        // nested tasks too.
        for (int index = 0; runtime->deepTaskCountIgnoringBlockEnds() < 500; ++index) {
            if (index % 10 == 9) {
                auto owner = make<KPTask_ControlFlow>();
                // The index is not advanced for the second nested task: at 9 the block holds steps
                // 9 and 10, and the next pass adds another step 10.
                owner->setBlocks(Array::create(
                    { Value(KPTask_ControlFlowBlock::createWithTasks({ plainTask(index), plainTask(index + 1) })) }));
                runtime->addTask(owner);
            } else {
                runtime->addTask(plainTask(index));
            }
        }
        auto action = KPAction::actionWithUid(
            "6F9619FF-8B86-4011-B42D-00CF4FC964FF", "Benchmark $(a:name)", nullptr, 0, nullptr, runtime, nullptr);
        std::string line(1000, 'x');
        // The number in front makes each value different. Values run from 1,002 bytes ("0 " and
        // the line) to 1,004 ("999 " and the line), 1,003,890 bytes in all.
        for (int index = 0; index < 1000; ++index) {
            action->actionContext()->setValueForVariable(
                format("a:text%d", { index }), String(format("%d ", { index }).utf8() + line));
        }
        action->setTags("one, two");
        action->setAuthorName("Bench");
        return *KPJSONSerializer().serializeToUTF8(action, false, {});
    }();
    return text;
}

void loadAction(benchmark::State& state)
{
    const std::string& text = actionJSON();
    KPJSONSerializer serializer;
    // The result is a temporary, so releasing it counts towards each pass.
    for (auto _ : state)
        benchmark::DoNotOptimize(serializer.deSerializeFromUTF8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseOnly(benchmark::State& state)
{
    const std::string& text = actionJSON();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONReader::read(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void storeAction(benchmark::State& state)
{
    // Loaded ahead of the loop, so only writing is timed.
    Value action = KPJSONSerializer().deSerializeFromUTF8(actionJSON());
    KPJSONSerializer serializer;
    for (auto _ : state)
        benchmark::DoNotOptimize(serializer.serializeToUTF8(action, false, {}));
}

void dumpOnly(benchmark::State& state)
{
    Value plain = JSONReader::read(actionJSON());
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONWriter::write(plain, false));
}

} // namespace

// The function name becomes the benchmark's name, which main repeats as a string; rename both
// together.
BENCHMARK(loadAction)->Unit(benchmark::kMicrosecond);
BENCHMARK(parseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(storeAction)->Unit(benchmark::kMicrosecond);
BENCHMARK(dumpOnly)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Both round trips of the record, through the action and through plain values, give the same text.
    KPJSONSerializer serializer;
    std::optional<std::string> throughAction
        = serializer.serializeToUTF8(serializer.deSerializeFromUTF8(actionJSON()), false, {});
    std::optional<std::string> throughValues = JSONWriter::write(JSONReader::read(actionJSON()), false);
    // Both results are tested here because the next call dereferences them.
    OrvexBench::expectSame("action record", throughAction && throughValues);
    OrvexBench::expectSameText("action record", *throughAction, *throughValues);

    OrvexBench::RatioTable table;
    table.reportPeer("action record load / JSON read", "loadAction", "parseOnly");
    table.reportPeer("action record store / JSON write", "storeAction", "dumpOnly");
    return table.run(argc, argv);
}
