#include "core/CurrentProcess.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace Orvex::CurrentProcess {

namespace {

std::atomic<pid_t> cachedID { 0 };
// Counts the forks into this process, so that each thread knows when its cached answer is stale.
std::atomic<unsigned> forkGeneration { 0 };

void childAfterFork()
{
    cachedID.store(getpid(), std::memory_order_relaxed);
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

pid_t id()
{
    static const bool registered = (pthread_atfork(nullptr, nullptr, &childAfterFork), true);
    (void)registered;
    pid_t pid = cachedID.load(std::memory_order_relaxed);
    if (!pid) {
        pid = getpid();
        cachedID.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

bool isMainThread()
{
    struct Answer {
        unsigned generation { ~0u };
        bool isMain { false };
    };
    thread_local Answer answer;
    unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (answer.generation != generation) {
        answer.isMain = gettid() == id();
        answer.generation = generation;
    }
    return answer.isMain;
}

unsigned usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        if (int count = CPU_COUNT(&set); count > 0)
            return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace Orvex::CurrentProcess
