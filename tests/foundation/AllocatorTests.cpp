#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mimalloc.h>
#include <string>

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
