#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace OrvexTest {

struct TerminalOutcome {
    int status { -1 };
    std::string output;
};

// Runs a program of the build (a host) on a terminal of its own (a pseudo-terminal) with the data root
// given and no display, and types each answer once the text before it has been printed; gives up after
// ten seconds of silence.
TerminalOutcome runAtTerminal(const std::filesystem::path& program, const std::filesystem::path& home,
    const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& conversation);

} // namespace OrvexTest
