#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace OrvexTest {

// A "Vm..." figure of /proc/self/status, in kB; -1 when it cannot be read.
inline long processStatusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// Meant as the statement of a death test run in the "threadsafe" style, so that the process holds this
// test alone: runs `prepare` (to load what any run loads, libraries and their tables), then `work`, and exits 0 when the peak of the resident memory rose less than `limitMB`
// above what was resident before it, 1 when it rose more, 2 when either failed. The peak is reset
// between them, so memory used before the work does not count; the figures go to stderr.
[[noreturn]] inline void exitWithPeakGrowthUnder(long limitMB, const std::function<bool()>& work,
    const std::function<bool()>& prepare = [] { return true; })
{
    if (!prepare()) {
        std::fprintf(stderr, "the preparation failed\n");
        std::_Exit(2);
    }
    std::ofstream("/proc/self/clear_refs") << "5";
    long start = processStatusKilobytes("VmRSS");
    bool done = work();
    long grown = (processStatusKilobytes("VmHWM") - start) / 1024;
    std::fprintf(stderr, "peak grew by %ld MB (limit %ld MB)%s\n", grown, limitMB, done ? "" : "; the work failed");
    std::fflush(stderr);
    if (!done)
        std::_Exit(2);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed memory aside and shadow what is used: their peaks say nothing of holding.
    std::_Exit(0);
#else
    std::_Exit(start > 0 && grown < limitMB ? 0 : 1);
#endif
}

} // namespace OrvexTest
