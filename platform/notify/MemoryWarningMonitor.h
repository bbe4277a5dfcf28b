#pragma once

#include "runtime/String.h"
#include <memory>
#include <string>

namespace Orvex {

class Thread;

// The system's word that memory runs short, posted as the process's memory warning
// ("UIApplicationDidReceiveMemoryWarningNotification") to the default notification centre on the main
// loop, so that screens drop what they can make again. The word is the kernel's memory pressure (PSI):
// tasks of the process's control group, else of the whole system, stalled on memory for a tenth of a
// two-second window. Watched on a thread of its own while the monitor lives, and told at most once every
// ten seconds.
class MemoryWarningMonitor final {
public:
    static constexpr const char* notification = "UIApplicationDidReceiveMemoryWarningNotification";

    // Watches the pressure file given, else the control group's, else the system's.
    explicit MemoryWarningMonitor(const std::string& pressureFile = {});
    ~MemoryWarningMonitor();
    MemoryWarningMonitor(const MemoryWarningMonitor&) = delete;
    MemoryWarningMonitor& operator=(const MemoryWarningMonitor&) = delete;

    bool isWatching() const { return m_thread != nullptr; }
    // Why the pressure is not watched; null while it is.
    const String& failure() const { return m_failure; }

    // Posts the warning on the main loop, as the kernel's word does.
    static void postWarning();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<Thread> m_thread;
    String m_failure;
};

} // namespace Orvex
