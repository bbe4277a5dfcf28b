/*
 * Runs the body of a loop by choosing the next task instead of executing the body itself. Entry
 * through perform and the return from a block end both reach getNextTask, which tests the
 * condition and gives either the body's first task or the one after the loop. The pass index lives
 * in a run variable named after the loop's uid, while a separate member counts passes for the
 * endless-loop question. Progress panel work is posted to the main run loop, and the posted
 * closures hold references that keep the loop alive.
 */
#include "tasks/flow/KPTask_Loop.h"

#include "engine/KPActionContextConstants.h"
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPActionProgressImpl.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableReference.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "loop/RunLoop.h"
#include "runtime/Log.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"

KPTask_Loop::KPTask_Loop() = default;
KPTask_Loop::~KPTask_Loop() = default;

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Loop,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_Loop::m_label>("label");
    table.field<&KPTask_Loop::m_progressTitle>("progressTitle").expanded();
    table.hide(KPTaskRows::title | KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::prompting))

void KPTask_Loop::initializeNewTask(int64_t tasksType)
{
    KPTask_ControlFlow::initializeNewTask(tasksType);
    // A new loop starts with a single empty block, which must be set before linkBlocks ties the
    // blocks to this task.
    setBlocks(Array::create({ Value(KPFlowSupport::emptyBlock()) }));
    KPFlowSupport::linkBlocks(*this);
}

String KPTask_Loop::loopIndexVariable() const
{
    return format("%@-%@-index", { String(VAR_LOOP_PREFIX), uid() });
}

const KPVariableReference& KPTask_Loop::loopVariableReference(RefPtr<KPVariableReference>& slot, const char* suffix) const
{
    // The uid is fixed for a run (runs work on copies), so the name is compiled once.
    if (!slot)
        slot = KPVariableReference::compile(format("%@-%@-%@", { String(VAR_LOOP_PREFIX), uid(), String(suffix) }));
    return *slot;
}

// A missing or non-numeric variable reads as 0, which is what the first pass expects.
uint64_t KPTask_Loop::loopIndex(KPActionContext& context) const
{
    Value index = context.valueForVariable(loopVariableReference(m_indexReference, "index"), {}, true);
    return index.isNumber() ? static_cast<uint64_t>(index.longLongValue()) : 0;
}

void KPTask_Loop::setLoopIndex(uint64_t index, KPActionContext& context)
{
    const auto& reference = loopVariableReference(m_indexReference, "index");
    // Index 0 is stored as an empty value, so resetting clears the variable and loopIndex still
    // reads 0.
    context.setValueForVariable(reference, index ? Value(static_cast<int64_t>(index)) : Value());
    if (auto* run = m_showsLoopProgress ? dynamic_cast<KPRuntimeActionContext*>(&context) : nullptr)
        updateLoopProgress(*run, index);
}

String KPTask_Loop::formatLoopProgress(uint64_t index, int64_t loopCount)
{
    return format("%d of %d", { Value(static_cast<int64_t>(index)), Value(loopCount) });
}

// Fraction and text are computed here, before posting, so the closure uses the values of this
// moment. With index 2 and count 8 the bar gets 0.25 and the text "2 of 8"; a count of 0 gives 0
// instead of dividing by zero.
void KPTask_Loop::updateLoopProgress(KPRuntimeActionContext& run, uint64_t index)
{
    // Only a loop that knows its length (For Each) fills the bar; a While's panel shows its title only.
    int64_t count = loopCount(run);
    if (count < 0)
        return;
    float fraction = count ? static_cast<float>(index) / static_cast<float>(count) : 0;
    RunLoop::main().post([loop = RefPtr<KPTask_Loop>(this), fraction, text = formatLoopProgress(index, count)] {
        // The panel may be absent by the time this runs, for example when none was added or it was
        // already removed.
        if (!loop->m_loopProgress)
            return;
        loop->m_loopProgress->setProgress(fraction);
        loop->m_loopProgress->setProgressText(text);
    });
}

void KPTask_Loop::loopStarted(KPActionContext& context)
{
    auto* run = dynamic_cast<KPRuntimeActionContext*>(&context);
    // Decided once per entry and read by setLoopIndex, so a loop without a panel posts no progress
    // updates.
    m_showsLoopProgress = run && showProgress() && run->placeholder();
    if (!m_showsLoopProgress)
        return;
    String title = context.expandMacro(m_progressTitle, true);
    RunLoop::main().post([loop = RefPtr<KPTask_Loop>(this), run = RefPtr<KPRuntimeActionContext>(run), title] {
        // A loop entered again while its panel is up keeps that one panel.
        if (!loop->m_loopProgress)
            loop->m_loopProgress = run->addActionProgress();
        if (loop->m_loopProgress)
            loop->m_loopProgress->setTitle(title);
    });
    // Posted after the closure that creates the panel, to fill in the starting position.
    updateLoopProgress(*run, loopIndex(context));
}

// The two counters differ: the index goes back to 0 when the loop finishes, while m_repeatCount
// restarts after the user agrees to continue or at clean-up.
void KPTask_Loop::incRepeatCount(KPActionContext& context)
{
    ++m_repeatCount;
    setLoopIndex(loopIndex(context) + 1, context);
}

void KPTask_Loop::loopFinished(KPActionContext& context)
{
    // Clearing the index lets a loop entered again in the same run, such as a nested one, start
    // from 0.
    setLoopIndex(0, context);
    auto* run = dynamic_cast<KPRuntimeActionContext*>(&context);
    // The exchange drops the flag even when there is no run, and a second call posts no further
    // removal.
    if (!std::exchange(m_showsLoopProgress, false) || !run)
        return;
    RunLoop::main().post([loop = RefPtr<KPTask_Loop>(this), run = RefPtr<KPRuntimeActionContext>(run)] {
        if (RefPtr<KPActionProgressImpl> panel = std::exchange(loop->m_loopProgress, nullptr))
            run->removeActionProgress(panel);
    });
}

// Chooses between another pass and leaving the loop. loopRepeat comes before the increment, so it
// sees the zero-based index of the pass about to start: 0 for the first, 1 for the second. The
// body's tasks then read the index already raised, 1 during the first pass.
RefPtr<KPTask> KPTask_Loop::getNextTask(KPActionContext& context)
{
    if (checkLoopCondition(context)) {
        auto blocks = visibleBlocks();
        RefPtr<KPTask> first = blocks.empty() ? nullptr : KPFlowSupport::firstTask(blocks.front());
        loopRepeat(context);
        incRepeatCount(context);
        return first;
    }
    RefPtr<KPTask> closing = closingBlockEnd();
    // The closing block end decides what follows the loop, which lets an enclosing block take
    // over; without a closing end the workflow's end task is used.
    RefPtr<KPTask> after = closing ? nextTaskForControlFlowBlockEnd(*closing, *this, runtimeContext()) : workflowEndTask();
    loopFinished(context);
    return after;
}

// Returns whether the loop may go on. Below indefiniteLoopRepeatCount no question is asked; at the
// limit, consent sets the count to 0, so the next question comes only after that many further
// passes.
bool KPTask_Loop::checkIndefiniteLoop()
{
    if (m_repeatCount < indefiniteLoopRepeatCount)
        return true;
    // The run's caller answered "Yes" for every time the question would come.
    if (runtimeContext() && runtimeContext()->valueForVariable(String(VAR_CONTINUE_LOOPS)).boolValue()) {
        m_repeatCount = 0;
        return true;
    }
    auto owner = action();
    auto* owningAction = dynamic_cast<KPAction*>(owner.get());
    String message = format("It seems '%@%@' loop is repeating indefinitely. Would you like it to continue?",
        { taskFunctionName(), description() });
    // Starts as the "No" answer; only 1 lets the loop continue.
    int32_t answer = 4;
    // Where nobody can answer, the question counts as answered "No": the loop does not wait for ever.
    if (!showQuestionWithTitleAndWait(owningAction ? owningAction->displayName() : String(), message, [&answer](int32_t option) { answer = option; }))
        answer = 4;
    if (answer != 1)
        return false;
    m_repeatCount = 0;
    return true;
}

RefPtr<KPTask> KPTask_Loop::nextTaskForControlFlowBlockEnd(KPTask_ControlFlowBlockEnd&, const RefPtr<KPActionContext>& context)
{
    auto* run = keepRunContext(context);
    // The check runs before getNextTask, so a declined question neither tests the condition nor
    // counts a pass. The result is then null, as it is without a run.
    RefPtr<KPTask> next = run && checkIndefiniteLoop() ? getNextTask(*run) : nullptr;
    // The loop's own perform forgets the context in its clean-up; a block end's question must too.
    setRuntimeContext(nullptr);
    return next;
}

KPTaskResult KPTask_Loop::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    loopStarted(*run);
    // The body is not run here: its first task, or the task after the loop when the condition
    // fails at once, is handed to the run as the next one.
    run->setNextTask(Value(getNextTask(*run)));
    return KPTaskResult::Success;
}

void KPTask_Loop::cleanupAfterPerform()
{
    m_repeatCount = 0;
    KPTask_ControlFlow::cleanupAfterPerform();
}
