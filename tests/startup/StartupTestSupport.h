#pragma once

#include <string>
#include <vector>

namespace OrvexTest {

// The text as one word of a shell command line.
inline std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace OrvexTest

// The libraries that only the processes that use them may load (StartupLibrariesTests.cpp).
const std::vector<std::string>& heavyLibraries();
