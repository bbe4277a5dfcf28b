// The allocator's settings for every process that loads the platform layer, applied before main.
#if defined(ORVEX_MIMALLOC)
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <mimalloc.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// The main thread allocates from address space that the kernel backs with 2 MB pages where it can. A
// fresh process otherwise takes one page fault per 4 KB it touches, and on a busy virtual machine those
// faults cost more than the work: loading the action store for the first time in a process faulted in
// about 17 MB, a third of its time. The main thread's first heap segment is already in use when this
// runs (the libraries' own initialisation allocated it), so setting mimalloc's large-page option here
// would come too late; the thread gets a heap of its own in an area advised for huge pages instead.
//
// Its first few megabytes keep 4 KB pages: a short command touches little of its heap, and a 2 MB page
// is zeroed and kept resident whole from its first touch, megabytes such a command never uses. The heap
// grows upward through the area, so work that reads large documents reaches the advised part.
//
// The area is only reserved: mimalloc commits and returns its memory as usual. The heap grows only
// within it, so it is sized at twice the machine's memory and swap, which it never reaches. It lies
// below the addresses that mimalloc picks for itself and within those its segment map covers, so that
// mimalloc knows the memory as its own; where the kernel cannot place it there, nothing changes.
constexpr size_t smallHeapSize = size_t(4) << 20;

void useHugePagesOnMainThread()
{
    if (getpid() != gettid())
        return;
    // Under a sanitizer's allocator, malloc is not mimalloc's and a heap of mimalloc's would go unused.
    void* probe = std::malloc(1);
    bool mallocIsMimalloc = mi_is_in_heap_region(probe);
    std::free(probe);
    if (!mallocIsMimalloc)
        return;
    struct sysinfo machine { };
    if (sysinfo(&machine) != 0)
        return;
    constexpr size_t gigabyte = size_t(1) << 30;
    constexpr size_t terabyte = size_t(1) << 40;
    size_t memory = (size_t(machine.totalram) + size_t(machine.totalswap)) * machine.mem_unit;
    size_t size = std::min((2 * memory + gigabyte - 1) / gigabyte * gigabyte, terabyte);
    void* wanted = reinterpret_cast<void*>(terabyte);
    void* start = mmap(wanted, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED)
        return;
    mi_arena_id_t arena {};
    if (start != wanted || !mi_manage_os_memory_ex(start, size, false, false, true, -1, true, &arena)) {
        munmap(start, size);
        return;
    }
    madvise(static_cast<char*>(start) + smallHeapSize, size - smallHeapSize, MADV_HUGEPAGE);
    if (mi_heap_t* heap = mi_heap_new_in_arena(arena))
        mi_heap_set_default(heap);
}

// Freed memory stays committed for a second before it goes back to the kernel (mimalloc's default is
// 25 ms): reading a document after another would otherwise fault all its pages in again, which on a
// busy virtual machine costs more than the reading.
//
// A thread's first segment is committed when it is reserved, as its later ones are. Committed later,
// its memory no longer counts as fresh from the kernel, so mimalloc zeroes the segment's 40 KB of page
// descriptors itself: ten page faults for every thread that allocates, the threads of a single run
// included. Pages are still backed only when touched, but the whole segment (32 MB) counts against the
// kernel's commit limit at once: where the kernel holds every process to that limit (strict
// overcommit), threads keep the delay, so that a process of many threads does not reach it.
bool kernelCommitsStrictly()
{
    int setting = open("/proc/sys/vm/overcommit_memory", O_RDONLY | O_CLOEXEC);
    if (setting < 0)
        return false;
    char mode = 0;
    bool read = ::read(setting, &mode, 1) == 1;
    close(setting);
    return read && mode == '2';
}

const bool s_settingsApplied = [] {
    mi_option_set(mi_option_decommit_delay, 1000);
    mi_option_set(mi_option_segment_decommit_delay, 1000);
    if (!kernelCommitsStrictly())
        mi_option_set(mi_option_eager_commit_delay, 0);
    useHugePagesOnMainThread();
    return true;
}();

} // namespace
#endif
