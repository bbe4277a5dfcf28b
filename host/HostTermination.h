#pragma once

#include "core/RefPtr.h"
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

// SIGTERM and SIGINT while `orvex run` or `orvex open` runs actions: the runs under way are cancelled
// (their current task, and any wait for a screen's answer), the command ends as a cancelled run does,
// and `finish` then closes the window and ends the process by that signal, as scripts expect of a
// program that was stopped. A run that has not let go within a short grace, or a second signal, ends
// the process at once. The signals' former handling comes back with the object.
class HostTermination final {
public:
    HostTermination();
    ~HostTermination();
    HostTermination(const HostTermination&) = delete;
    HostTermination& operator=(const HostTermination&) = delete;

    // The signal that came, 0 while none did.
    int signal() const { return m_signal.load(); }
    // After the command: when a signal came, closes the screens and ends the process by it.
    void finish();

    class RunTracker;

private:
    void watch();
    [[noreturn]] static void endBySignal(int);

    int m_pipe[2] { -1, -1 };
    struct sigaction m_previous[2] {};
    std::atomic<int> m_signal { 0 };
    Orvex::RefPtr<RunTracker> m_runs;
    std::thread m_watcher;
};
