/*
 * Carries the outcome of one asynchronous task from whoever ends it to the run that waits for it.
 * A turn starts with open, takes at most one end from finish or cancelledByPrompt, and is over
 * when close hands that end out. The mutex guards all of this state, and prompts and runs are
 * called only after it is released.
 */
#include "engine/KPAsyncTaskEnd.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "loop/RunLoop.h"
#include "ui/ViewController.h"

using namespace Orvex;

namespace {

void closePromptLater(RefPtr<KPTaskPrompt> prompt)
{
    // The prompt wakes the run once it has gone.
    RunLoop::main().post([prompt = std::move(prompt)] { prompt->dismiss(); });
}

} // namespace

void KPAsyncTaskEnd::open(RefPtr<KPRuntimeActionContext> run, bool promptWakes, Value parent)
{
    std::lock_guard lock(m_lock);
    m_run = std::move(run);
    m_prompt = nullptr;
    m_parent = std::move(parent);
    // Drops an end left from an earlier turn, which would otherwise make finish refuse the new
    // one.
    m_end.reset();
    m_open = true;
    m_promptWakes = promptWakes;
}

void KPAsyncTaskEnd::setPrompt(RefPtr<KPTaskPrompt> prompt)
{
    bool ended;
    {
        std::lock_guard lock(m_lock);
        if (!m_open)
            return;
        m_prompt = prompt;
        // The task may finish before its prompt is known. The end is then already set, and the
        // prompt is dismissed as soon as it arrives.
        ended = m_end.has_value();
    }
    if (ended && prompt)
        closePromptLater(std::move(prompt));
}

RefPtr<KPTaskPrompt> KPAsyncTaskEnd::prompt() const
{
    std::lock_guard lock(m_lock);
    return m_prompt;
}

Value KPAsyncTaskEnd::parent() const
{
    std::lock_guard lock(m_lock);
    return m_parent;
}

RefPtr<ViewController> KPAsyncTaskEnd::presentationHost() const
{
    std::lock_guard lock(m_lock);
    if (!m_open)
        return nullptr;
    if (m_prompt)
        return m_prompt;
    return m_parent.asRef<ViewController>();
}

bool KPAsyncTaskEnd::finish(End end)
{
    RefPtr<KPTaskPrompt> prompt;
    RefPtr<KPRuntimeActionContext> run;
    bool promptWakes;
    {
        std::lock_guard lock(m_lock);
        // The first end wins: a later call, or one made outside a turn, changes nothing and
        // returns false.
        if (!m_open || m_end)
            return false;
        m_end = std::move(end);
        prompt = m_prompt;
        run = m_run;
        promptWakes = m_promptWakes;
    }
    if (promptWakes) {
        if (prompt)
            closePromptLater(std::move(prompt));
    } else if (run) {
        // The turn is open, so the run has not stopped waiting: this resume is its own.
        run->resume();
    }
    return true;
}

void KPAsyncTaskEnd::cancelledByPrompt()
{
    std::lock_guard lock(m_lock);
    // An end already set by finish is kept, so dismissing the prompt after a success does not turn
    // it into a cancellation.
    if (m_open && !m_end)
        m_end = End { KPTaskResult::Cancelled };
}

std::optional<KPAsyncTaskEnd::End> KPAsyncTaskEnd::close()
{
    std::lock_guard lock(m_lock);
    m_open = false;
    m_prompt = nullptr;
    m_parent = Value();
    m_run = nullptr;
    // Moves the end out and leaves none behind, so a second close returns nothing.
    return std::exchange(m_end, std::nullopt);
}

// Returns false and leaves the run untouched when the turn closed without an end.
bool KPAsyncTaskEnd::closeInto(KPRuntimeActionContext& run, const std::function<void(const Value&)>& writeOutput)
{
    std::optional<End> end = close();
    if (!end)
        return false;
    run.setTaskResult(end->result);
    if (!end->failMessage.isEmpty())
        run.setFailMessage(end->failMessage);
    if (end->output && writeOutput)
        writeOutput(end->output);
    return true;
}
