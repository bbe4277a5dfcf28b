#pragma once

#include "runtime/Date.h"
#include "runtime/Log.h"
#include "runtime/String.h"
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Orvex {
class Dictionary;
class RunLoop;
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

// Waits, polling, until the condition holds or the limit of real time has passed; answers whether it
// held, so that a test asserts it instead of hanging.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs a call that blocks (a wait without a limit of its own) on a thread of its own and answers whether
// it returned within the limit. When it did not, `release` is called until it does, so that the test
// fails instead of hanging.
bool returnsWithin(const std::function<void()>& blocking, const std::function<void()>& release,
    std::chrono::milliseconds limit = std::chrono::seconds(5));

// Runs the loop (on its own thread) until the condition holds or the limit of real time has passed,
// whatever the process clock does (a virtual clock that never moves ends no wait); answers whether
// the condition held.
bool runLoopUntil(
    Orvex::RunLoop&, const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The keys of a dictionary in its order.
std::vector<Orvex::String> keysOf(const Orvex::Dictionary&);

// The text, or "<null>" for the null text, so that a failure message tells the two apart from empty.
Orvex::String orNull(const Orvex::String&);

// The standard output of a shell command (empty when it cannot be started).
std::string commandOutput(const std::string& command);
// The text as one word of a shell command: in single quotes, its own single quotes escaped.
std::string shellQuoted(const std::string&);
// In a child the test has just forked, before its exec: the child ends with the test process and
// writes nothing to the test's output. Calls only what is safe after a fork.
void quietChildOfTest();

// The bytes of a file, or an empty text when it cannot be read.
std::string readFile(const std::filesystem::path&);

// The moment of a UTC wall time, computed without the calendar code under test.
Orvex::Date utc(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

} // namespace OrvexTest
