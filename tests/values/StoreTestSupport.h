#pragma once

#include "support/TestSupport.h"
#include <string>
#include <vector>

namespace StoreTest {

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// Runs one of the independent readers of tests/support with Debian's own Python.
inline std::vector<std::string> readIndependently(const char* script, const std::string& file)
{
    return lines(
        OrvexTest::commandOutput(std::string("/usr/bin/python3 " ORVEX_SOURCE_DIR "/tests/support/") + script + " '" + file + "' 2>&1"));
}

} // namespace StoreTest
