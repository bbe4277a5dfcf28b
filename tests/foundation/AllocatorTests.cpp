#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mimalloc.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A change of link order (or a linker that drops libraries it thinks unused) would silently put the
// C library's allocator back under every executable.
TEST(Allocator, MallocAndNewComeFromMimalloc)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own allocator serves this build";
#endif
    void* block = std::malloc(48);
    auto object = std::make_unique<std::string>(100, 'x');
    EXPECT_TRUE(mi_is_in_heap_region(block));
    EXPECT_TRUE(mi_is_in_heap_region(object.get()));
    EXPECT_TRUE(mi_is_in_heap_region(object->data()));
    std::free(block);
}

TEST(Allocator, FreedMemoryStaysCommittedForASecond)
{
    EXPECT_EQ(mi_option_get(mi_option_decommit_delay), 1000);
    EXPECT_EQ(mi_option_get(mi_option_segment_decommit_delay), 1000);
}

namespace {

// The "VmFlags" line of the mapping that holds the address, from the process's own memory map.
std::string mappingFlags(const void* address)
{
    auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-' && line.find(' ') != std::string::npos
            && line.find(':') > line.find(' '))
            inside = at >= start && at < end;
        else if (inside && line.starts_with("VmFlags:"))
            return line;
    }
    return {};
}

} // namespace

// Fresh processes pay a page fault per 4 KB they touch; the main thread's heap is advised for 2 MB
// pages past its first few megabytes, and mimalloc still knows that memory as its own.
TEST(Allocator, MainThreadHeapIsAdvisedForHugePages)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's own allocator serves this build";
#endif
    auto block = std::make_unique<char[]>(4096);
    EXPECT_TRUE(mi_is_in_heap_region(block.get()));

    // The heap grows upward through its area: within 64 MB of blocks it reaches the advised part.
    std::vector<std::unique_ptr<char[]>> blocks;
    bool advised = false;
    for (int i = 0; i < 64 && !advised; ++i) {
        blocks.push_back(std::make_unique<char[]>(1 << 20));
        EXPECT_TRUE(mi_is_in_heap_region(blocks.back().get()));
        advised = mappingFlags(blocks.back().get()).find(" hg") != std::string::npos;
    }
    EXPECT_TRUE(advised);

    // Other threads keep mimalloc's own heaps, and their blocks can be freed anywhere.
    std::unique_ptr<char[]> fromWorker;
    std::thread([&] { fromWorker = std::make_unique<char[]>(4096); }).join();
    EXPECT_TRUE(mi_is_in_heap_region(fromWorker.get()));
}
