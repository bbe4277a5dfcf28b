/*
 * Answers questions about the running process from cached values and the kernel's and loader's own
 * records. The process ID is read once and kept, and a fork handler refreshes it in the child. The
 * main-thread test builds on that ID and keeps its answer per thread, tied to a fork count. The
 * processor count and the image lookup are worked out afresh on each call.
 */
#include "core/CurrentProcess.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <link.h>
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
    // Registered before the first ID is cached, since a child would otherwise inherit its parent's
    // ID.
    static const bool registered = (pthread_atfork(nullptr, nullptr, &childAfterFork), true);
    (void)registered;
    pid_t pid = cachedID.load(std::memory_order_relaxed);
    // Zero means not read yet; threads racing here store the same value.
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
    // A thread that forks becomes the child's main thread, yet its copied answer may say false;
    // the changed count forces a new comparison.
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
    // Counts the processors the calling thread may run on: 2 if pinned to two of eight.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        if (int count = CPU_COUNT(&set); count > 0)
            return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::string imageFileHolding(const void* address)
{
    struct Search {
        uintptr_t address;
        bool found { false };
        std::string file;
    } search { reinterpret_cast<uintptr_t>(address) };
    dl_iterate_phdr(
        [](dl_phdr_info* image, size_t, void* context) {
            auto& search = *static_cast<Search*>(context);
            for (ElfW(Half) i = 0; i < image->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = image->dlpi_phdr[i];
                uintptr_t start = image->dlpi_addr + segment.p_vaddr;
                // The end is exclusive: a segment at 0x1000 of size 0x200 holds 0x11ff but not
                // 0x1200.
                if (segment.p_type == PT_LOAD && search.address >= start && search.address < start + segment.p_memsz) {
                    search.found = true;
                    search.file = image->dlpi_name ? image->dlpi_name : "";
                    return 1;
                }
            }
            return 0;
        },
        &search);
    // The executable is listed without a name.
    if (search.found && search.file.empty()) {
        char path[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", path, sizeof path);
        // readlink adds no terminating null, so the length bounds the copy; on failure the result
        // stays empty.
        if (length > 0)
            search.file.assign(path, static_cast<size_t>(length));
    }
    return search.file;
}

} // namespace Orvex::CurrentProcess
