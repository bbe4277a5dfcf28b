// Loading and storing a workflow of 500 tasks (plain tasks with settings, and IF-like owners whose blocks
// hold tasks), side by side with the bare JSON reader and writer on the same text.

#include "engine/KPTasks.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"
#include <benchmark/benchmark.h>

using namespace Orvex;

namespace {

// The index varies the title and the input name, which cycles through seven: index 12 gives "Step
// 12 of $(a:total)" and "a:input5".
RefPtr<KPTask> plainTask(int index)
{
    auto task = make<KPTask>();
    task->setTitle(format("Step %d of $(a:total)", { index }));
    task->setIn(format("a:input%d", { index % 7 })).setOut("+a:results::Array of String");
    task->setDefaultValue("Hello $(name)");
    task->setCondition("$(count) > 3");
    task->setPostLog("done");
    return task;
}

const std::string& workflowJSON()
{
    static const std::string text = [] {
        auto workflow = make<KPTasks>();
        int index = 0;
        // The count is taken again before each turn. An owner brings several tasks at once, so the
        // total can end slightly above 500.
        while (workflow->deepTaskCountIgnoringBlockEnds() < 500) {
            // Turns 9, 19, 29 and so on add an owner with two blocks. At 9 it holds steps 9 and 10
            // in the first block, and a block start and step 11 in the second. index still
            // advances by one, so steps 10 and 11 come again as plain tasks.
            if (index % 10 == 9) {
                auto owner = make<KPTask_ControlFlow>();
                auto start = make<KPTask_ControlFlowBlockStart>();
                owner->setBlocks(Array::create(
                    { Value(KPTask_ControlFlowBlock::createWithTasks({ plainTask(index), plainTask(index + 1) })),
                        Value(KPTask_ControlFlowBlock::createWithTasks({ start, plainTask(index + 2) })) }));
                workflow->addTask(owner);
            } else {
                workflow->addTask(plainTask(index));
            }
            ++index;
        }
        // Serialized once and shared, so loading and bare parsing work on the same bytes.
        return *KPJSONSerializer().serializeToUTF8(workflow, false, {});
    }();
    return text;
}

void loadWorkflow(benchmark::State& state)
{
    const std::string& text = workflowJSON();
    KPJSONSerializer serializer;
    for (auto _ : state)
        benchmark::DoNotOptimize(serializer.deSerializeFromUTF8(text));
    // Bytes per second can be set against those of parseOnly; the gap is the cost of building the
    // tasks from the parsed values.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseOnly(benchmark::State& state)
{
    const std::string& text = workflowJSON();
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONReader::read(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void storeWorkflow(benchmark::State& state)
{
    // Loaded outside the loop, so only storing is timed.
    Value workflow = KPJSONSerializer().deSerializeFromUTF8(workflowJSON());
    KPJSONSerializer serializer;
    for (auto _ : state)
        benchmark::DoNotOptimize(serializer.serializeToUTF8(workflow, false, {}));
}

void dumpOnly(benchmark::State& state)
{
    // These are the reader's plain values, not tasks, so the loop times the writer alone.
    Value plain = JSONReader::read(workflowJSON());
    for (auto _ : state)
        benchmark::DoNotOptimize(JSONWriter::write(plain, false));
}

} // namespace

BENCHMARK(loadWorkflow)->Unit(benchmark::kMicrosecond);
BENCHMARK(parseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(storeWorkflow)->Unit(benchmark::kMicrosecond);
BENCHMARK(dumpOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
