#pragma once

#include "runtime/Log.h"
#include "runtime/String.h"
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Orvex {
class Value;
// Lets GoogleTest print our types in failure messages.
void PrintTo(const String&, std::ostream*);
void PrintTo(const Value&, std::ostream*);
}

namespace OrvexTest {

// Captures log lines for the lifetime of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<Orvex::String> lines() const;
    bool contains(const Orvex::String& fragment) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Orvex::String> m_lines;
    Orvex::Log::Sink m_previous;
};

// A fresh folder under the system's temp folder, removed with the object.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Starts this test executable again as a child process whose argv[0] is the given name and whose
// environment also holds variable=task; the child is expected to do the task before main and exit.
// Answers the child's pid, or -1.
pid_t spawnSelf(const std::string& argv0, const char* variable, const std::string& task);
// Waits for the child: its exit status, 128 + the signal that ended it, or -1.
int waitForExit(pid_t);

} // namespace OrvexTest
