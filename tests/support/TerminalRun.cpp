/*
 * Drives a program through a pseudo-terminal as a person would. The child becomes the program; the
 * parent collects its output and types each answer when the awaited text appears. When the output
 * ends or stays silent too long, the parent closes the terminal, reaps the child and returns the
 * output with the exit status.
 */
#include "support/TerminalRun.h"

#include "fs/Paths.h"
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;

namespace OrvexTest {

TerminalOutcome runAtTerminal(const std::filesystem::path& program, const std::filesystem::path& home,
    const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& conversation)
{
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        setenv("ORVEX_HOME", home.c_str(), 1);
        setenv("ORVEX_RESOURCES", Paths::resourcesFolder().utf8().c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The argument strings are only borrowed: execv copies them into the new program, and the
        // list must end with a null pointer.
        std::vector<char*> argv { const_cast<char*>(program.c_str()) };
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    TerminalOutcome outcome;
    if (child < 0)
        return outcome;
    size_t next = 0;
    size_t searchedFrom = 0;
    while (true) {
        if (next < conversation.size()) {
            size_t found = outcome.output.find(conversation[next].first, searchedFrom);
            if (found != std::string::npos) {
                std::string line = conversation[next].second + "\n";
                EXPECT_EQ(write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
                // The next search starts behind the matched text, so a prompt that appears twice
                // needs two entries. With "Name:" found at 0, the search resumes at 5 and waits
                // for the second one.
                searchedFrom = found + conversation[next].first.size();
                ++next;
                // One read may bring several prompts, so the collected output is searched again
                // before poll waits for more.
                continue;
            }
        }
        pollfd waiting { terminal, POLLIN, 0 };
        if (poll(&waiting, 1, 10'000) <= 0)
            break;
        char buffer[4096];
        ssize_t count = read(terminal, buffer, sizeof buffer);
        // The terminal reports an error once the program has gone and its side is closed.
        if (count <= 0)
            break;
        outcome.output.append(buffer, static_cast<size_t>(count));
    }
    close(terminal);
    // The terminal closes as the program exits, a moment before it can be waited for; give it ten
    // seconds to finish before it counts as hung.
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught or ignored, so the blocking wait after it ends.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A program ended by a signal gives -1, as does a failed fork; 127 can mean that execv failed.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace OrvexTest
