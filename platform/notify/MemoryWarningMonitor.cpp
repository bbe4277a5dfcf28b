/*
 * Turns kernel memory pressure events into memory warnings on the main loop. The constructor arms
 * a trigger on the first pressure file that accepts it, then starts a thread that polls this file
 * together with an eventfd. The destructor signals the eventfd and joins the thread. Both sides
 * share the descriptors through `State`, which closes them when its last owner goes.
 */
#include "notify/MemoryWarningMonitor.h"

#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "notify/NotificationCenter.h"
#include "runtime/Format.h"
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace Orvex {

namespace {

// 200 ms of stall within a 2 s window: a window of whole seconds two apart, as the kernel requires of
// triggers that unprivileged processes set.
constexpr const char* pressureTrigger = "some 200000 2000000";
// Measured from the last warning posted, not the last event: events at 0, 4, 9 and 11 seconds give
// warnings at 0 and 11.
constexpr auto warningInterval = std::chrono::seconds(10);

// The memory pressure file of the process's control group ("0::/path" of cgroup v2), where it has one.
std::string controlGroupPressureFile()
{
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        // For example "0::/user.slice/app" gives "/sys/fs/cgroup/user.slice/app/memory.pressure".
        if (line.starts_with("0::"))
            return "/sys/fs/cgroup" + line.substr(3) + "/memory.pressure";
    }
    return {};
}

} // namespace

// Held by the monitor and by the thread's closure, so the descriptors stay open for as long as the
// loop may poll them. Either may be -1 when setup stopped early.
struct MemoryWarningMonitor::State {
    int pressure { -1 };
    int wake { -1 };

    ~State()
    {
        if (pressure >= 0)
            ::close(pressure);
        if (wake >= 0)
            ::close(wake);
    }

    void run()
    {
        std::optional<std::chrono::steady_clock::time_point> lastWarning;
        for (;;) {
            // Pressure triggers report through POLLPRI, not POLLIN. The eventfd is never read, so
            // once written it stays readable and the stop request cannot be missed.
            pollfd descriptors[2] = { { wake, POLLIN, 0 }, { pressure, POLLPRI, 0 } };
            if (::poll(descriptors, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before the pressure, so a stop wins when both are ready at once.
            if (descriptors[0].revents)
                return;
            // The trigger went away with its group.
            if (descriptors[1].revents & (POLLERR | POLLNVAL))
                return;
            if (!(descriptors[1].revents & POLLPRI))
                continue;
            auto now = std::chrono::steady_clock::now();
            if (lastWarning && now - *lastWarning < warningInterval)
                continue;
            lastWarning = now;
            postWarning();
        }
    }
};

MemoryWarningMonitor::MemoryWarningMonitor(const std::string& pressureFile) : m_state(std::make_shared<State>())
{
    std::vector<std::string> candidates;
    if (!pressureFile.empty())
        candidates.push_back(pressureFile);
    else {
        if (std::string group = controlGroupPressureFile(); !group.empty())
            candidates.push_back(group);
        candidates.push_back("/proc/pressure/memory");
    }
    String reason;
    for (const auto& candidate : candidates) {
        // Opened for writing because the trigger is written to the same descriptor that is polled
        // later; closing it would drop the trigger.
        int file = ::open(candidate.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) {
            // A later candidate's failure overwrites this, so `failure()` tells about the last
            // file tried.
            reason = format("%@ cannot be opened: %@", { String(candidate), String(std::strerror(errno)) });
            continue;
        }
        // The trigger is written with its terminating zero, as the kernel reads it.
        if (::write(file, pressureTrigger, std::strlen(pressureTrigger) + 1) < 0) {
            reason = format("%@ takes no trigger: %@", { String(candidate), String(std::strerror(errno)) });
            ::close(file);
            continue;
        }
        m_state->pressure = file;
        break;
    }
    if (m_state->pressure < 0) {
        m_failure = format("Memory pressure is not watched: %@", { reason });
        return;
    }
    m_state->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Returning without a thread leaves `isWatching()` false; the pressure file already opened is
    // closed with the state.
    if (m_state->wake < 0) {
        m_failure = format("Memory pressure is not watched: %@", { String(std::strerror(errno)) });
        return;
    }
    m_thread = std::make_unique<Thread>("orvex.memoryWarnings", [state = m_state] { state->run(); });
}

MemoryWarningMonitor::~MemoryWarningMonitor()
{
    // No thread was started if setup failed, and then there is nothing to wake.
    if (m_thread) {
        uint64_t one = 1;
        (void)!::write(m_state->wake, &one, sizeof(one));
        // After the join this monitor's thread posts no more warnings, though one already queued
        // on the main loop can still be delivered.
        m_thread->join();
    }
}

void MemoryWarningMonitor::postWarning()
{
    // Only queues the work, so the watching thread does not wait for observers or run their
    // handlers.
    RunLoop::main().post([] { NotificationCenter::defaultCenter().post(notification); });
}

} // namespace Orvex
