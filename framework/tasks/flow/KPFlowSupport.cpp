/*
 * Gives flow tasks their shared building steps and the pause they use on a run thread. The
 * builders create blocks that end in a block end and place tasks in them, while the readers pull a
 * first task, named values or condition markup out of what a task holds. The pause works against a
 * deadline on the process clock, and two process-wide atomic counters record its start and its
 * end.
 */
#include "tasks/flow/KPFlowSupport.h"

#include "engine/KPTask.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "utilities/KPNamedValue.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "loop/Thread.h"
#include "runtime/Clock.h"
#include <atomic>
#include <thread>

using namespace Orvex;

namespace KPFlowSupport {

RefPtr<KPTask_ControlFlowBlockEnd> blockEnd(const String& title)
{
    auto end = make<KPTask_ControlFlowBlockEnd>();
    // A null title leaves the block end's own title in place, while an empty but non-null one is
    // still set.
    if (!title.isNull())
        end->setTitle(title);
    return end;
}

RefPtr<KPTask_ControlFlowBlock> emptyBlock()
{
    auto block = make<KPTask_ControlFlowBlock>();
    block->addTask(blockEnd({}));
    return block;
}

void prependTasks(KPTask_ControlFlowBlock& block, const std::vector<RefPtr<KPTask>>& tasks, int64_t index)
{
    // Every insert at one index pushes the earlier ones back: for A and B at 2, B goes in at 2,
    // then A at 2, which leaves B at 3.
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task)
        block.insertTask(*task, index);
}

void linkBlocks(KPTask_ControlFlow& owner)
{
    owner.linkBlocks();
}

RefPtr<KPTask> firstTask(const RefPtr<KPTask_ControlFlowBlock>& block)
{
    if (!block || block->tasks()->isEmpty())
        return nullptr;
    return block->tasks()->at(0).asRef<KPTask>();
}

String conditionMarkup(const String& condition, const String& label)
{
    String shown = condition.isEmpty() ? KPTask::taggedError(Value(String("UNSPECIFIED"))) : KPTask::taggedExpression(KPTask::encodeExpression(condition));
    String markup = format("(%@)", { shown });
    if (!label.isEmpty())
        markup = format("%@ : %@", { markup, KPTask::taggedProp(Value(label)) });
    return markup;
}

std::vector<RefPtr<KPNamedValue>> namedValues(const Array* list)
{
    std::vector<RefPtr<KPNamedValue>> values;
    // A null list fails the test at once and gives an empty vector.
    for (size_t index = 0; list && index < list->count(); ++index) {
        if (auto* value = list->at(index).as<KPNamedValue>())
            values.emplace_back(value);
    }
    return values;
}

} // namespace KPFlowSupport

namespace {

std::atomic<uint64_t> s_pausesBegun { 0 };
std::atomic<uint64_t> s_pausesEnded { 0 };

// Counting the end in the destructor covers both ways out of the pause, finished and cancelled.
struct CountedPause {
    CountedPause() { s_pausesBegun.fetch_add(1); }
    ~CountedPause() { s_pausesEnded.fetch_add(1); }
};

} // namespace

uint64_t KPFlowSupport::pausesBegun()
{
    return s_pausesBegun.load();
}

uint64_t KPFlowSupport::pausesEnded()
{
    return s_pausesEnded.load();
}

bool KPFlowSupport::sleep(double seconds)
{
    using namespace std::chrono;
    // The deadline is fixed before the pause is counted as begun. Counted first, a test could
    // advance the clock in between, and the deadline would then lie that much too late.
    auto deadline = Clock::monotonicNow() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    CountedPause counted;
    // With zero or negative seconds the loop is not entered, and the answer is true without a look
    // at cancellation.
    while (Clock::monotonicNow() < deadline) {
        if (Thread::isCurrentCancelled())
            return false;
        // Short real steps: virtual time moves only when a test advances it, and cancellation is seen soon.
        auto left = deadline - Clock::monotonicNow();
        // On the real clock, 120 ms left are slept as about 50, 50 and 20 ms, with a check for
        // cancellation before each step.
        std::this_thread::sleep_for(Clock::isVirtual() ? milliseconds(1) : std::min<steady_clock::duration>(left, milliseconds(50)));
    }
    return true;
}

bool KPFlowSupport::requireCondition(KPTask& task, const String& condition)
{
    if (!condition.isEmpty())
        return true;
    task.showMessageWithTitleAndWait(task.displayTitle(), "Condition must be specified");
    return false;
}
