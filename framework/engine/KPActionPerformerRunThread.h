#pragma once

#include "core/RefPtr.h"
#include <functional>
#include <memory>

namespace Orvex {
class CancelFlag;
class Thread;
}

// The thread the performer's runs go on ("orvex.ActionPerformer"), kept from one run to the next so
// that a run costs no thread start. Each run starts on a clean thread: a cancel flag of its own, no run
// loop left by the run before, the thread's own name. A run handed in while another goes on waits for
// it. Destroying this cancels the run in progress and those waiting (each still runs to its end) and
// joins the thread; from a run itself it lets the thread finish on its own.
class KPActionPerformerRunThread {
public:
    KPActionPerformerRunThread();
    KPActionPerformerRunThread(const KPActionPerformerRunThread&) = delete;
    KPActionPerformerRunThread& operator=(const KPActionPerformerRunThread&) = delete;
    ~KPActionPerformerRunThread();

    void run(std::function<void()>);
    // Whether a run goes on (its end steps included) or waits. The thread wakes the main loop when it
    // runs out of work, so the main thread may serve its loop until this answers NO.
    bool isBusy() const;
    // Cancels the run handed in last, whether it goes on, waits or has ended.
    void cancelLastRun();
    // Cancels the run in progress and those waiting and, but on the thread itself, waits until each has
    // run to its end; the thread stays for runs handed in later.
    void finishRuns();

private:
    struct State;
    Orvex::RefPtr<State> m_state;
    std::unique_ptr<Orvex::Thread> m_thread;
};
