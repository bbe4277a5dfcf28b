// The allocator's settings for every process that loads the platform layer, applied before main.
#if defined(ORVEX_MIMALLOC)
#include <mimalloc.h>

namespace {

// Freed memory stays committed for a second before it goes back to the kernel (mimalloc's default is
// 25 ms): reading a document after another would otherwise fault all its pages in again, which on a
// busy virtual machine costs more than the reading.
const bool s_settingsApplied = [] {
    mi_option_set(mi_option_decommit_delay, 1000);
    mi_option_set(mi_option_segment_decommit_delay, 1000);
    return true;
}();

} // namespace
#endif
