#pragma once

#include "core/RefPtr.h"
#include "engine/KPTaskResult.h"
#include "runtime/String.h"
#include "runtime/Value.h"
#include <functional>
#include <mutex>
#include <optional>

namespace Orvex {
class ViewController;
}

class KPRuntimeActionContext;
class KPTaskPrompt;

// The end of work that a run waits for while it goes on elsewhere (a transfer worker, a share service).
// Such work ends on its own thread and may end late, after the person cancelled and the run went on, so
// its end is kept here instead of being written into the run: the first end of an open turn counts and
// wakes the run once; later ends, and any end after the run stopped waiting, change nothing. The run
// thread applies what was kept once it has woken.
class KPAsyncTaskEnd final {
public:
    struct End {
        KPTaskResult result { KPTaskResult::Success };
        Orvex::String failMessage {};
        // Written to the task's output when set.
        Orvex::Value output {};
    };

    // Run thread, before the work can end. With `promptWakes`, the run waits on a task prompt, which an
    // end closes (once it is known); otherwise an end resumes the run context.
    // `parent` is what the run was given to present over.
    void open(Orvex::RefPtr<KPRuntimeActionContext>, bool promptWakes, Orvex::Value parent = {});
    // Main thread: the prompt the run waits on. An end that came first closes it at once.
    void setPrompt(Orvex::RefPtr<KPTaskPrompt>);
    Orvex::RefPtr<KPTaskPrompt> prompt() const;
    Orvex::Value parent() const;
    // What a screen of the work is presented over while the turn is open: the prompt while it is up,
    // else the run's parent; null when neither.
    Orvex::RefPtr<Orvex::ViewController> presentationHost() const;
    // Any thread. False when the turn is closed or has already ended.
    bool finish(End);
    // The prompt's Cancel: the turn ends as cancelled unless the work ended first; the prompt wakes the
    // run itself.
    void cancelledByPrompt();
    // Run thread, once it has woken: no end counts any more; what was kept, if anything.
    std::optional<End> close();
    // Run thread: closes the turn and writes what was kept into the run and the task's output; false when
    // nothing was kept.
    bool closeInto(KPRuntimeActionContext&, const std::function<void(const Orvex::Value&)>& writeOutput);

private:
    mutable std::mutex m_lock;
    Orvex::RefPtr<KPRuntimeActionContext> m_run;
    Orvex::RefPtr<KPTaskPrompt> m_prompt;
    Orvex::Value m_parent;
    std::optional<End> m_end;
    bool m_open { false };
    bool m_promptWakes { false };
};
