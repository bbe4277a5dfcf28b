/*
 * Gives tests their shared helpers: log capture, temporary folders, child processes, bounded
 * waits, shell and file access, and a UTC date calculation. The waits measure real time on the
 * steady clock and report a timeout as false, leaving the assertion to the test. The helpers keep
 * no common state apart from the counter that names folders.
 */
#include "support/TestSupport.h"

#include "loop/RunLoop.h"
#include "runtime/Dictionary.h"
#include "runtime/Value.h"
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Orvex {
void PrintTo(const String& string, std::ostream* out) { *out << '"' << string.utf8() << '"'; }
void PrintTo(const Value& value, std::ostream* out) { *out << value.className().utf8() << ": " << value.description().utf8(); }
}

namespace OrvexTest {

LogCapture::LogCapture()
{
    // The sink holds a pointer to this object and may run on any thread that logs, hence the lock.
    // Lines are kept here and not passed to the previous sink.
    m_previous = Orvex::Log::setSink([this](const Orvex::String& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    });
}

// Nested captures must end in the reverse order of their creation, as each puts back the sink it
// found.
LogCapture::~LogCapture() { Orvex::Log::setSink(std::move(m_previous)); }

std::vector<Orvex::String> LogCapture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::contains(const Orvex::String& fragment) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& line : m_lines) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

TemporaryDirectory::TemporaryDirectory()
{
    static std::atomic<unsigned> counter { 0 };
    std::random_device random;
    // The pid separates test processes running at once, the counter separates folders within one
    // process, and the random number avoids folders left by an earlier process with the same pid.
    m_path = std::filesystem::temp_directory_path()
        / ("orvex-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

pid_t spawnSelf(const std::string& argv0, const char* variable, const std::string& task)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    variables.push_back(std::string(variable) + "=" + task);
    // The pointers are taken only once all the strings are in place, since growing the first
    // vector could move them.
    std::vector<char*> environment;
    for (auto& entry : variables)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    // The executable is found through /proc, so argv0 can be any name without affecting what is
    // started.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = { const_cast<char*>(argv0.c_str()), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environment.data()) != 0)
        return -1;
    return pid;
}

int waitForExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by signal 9 gives 137, as in a shell.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // One last check counts a condition that came true after the loop's test. The condition
        // may therefore run many times and must bear that.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool returnsWithin(const std::function<void()>& blocking, const std::function<void()>& release, std::chrono::milliseconds limit)
{
    std::atomic<bool> returned { false };
    std::thread caller([&] {
        blocking();
        returned = true;
    });
    bool inTime = waitUntil([&] { return returned.load(); }, limit);
    // The verdict is already fixed here, so a call freed by release still counts as late. Release
    // is repeated about every 10 ms because one call may come before the other thread blocks, or
    // free only one of several waits.
    while (!returned) {
        release();
        waitUntil([&] { return returned.load(); }, std::chrono::milliseconds(10));
    }
    caller.join();
    return inTime;
}

bool runLoopUntil(Orvex::RunLoop& loop, const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // A watchdog on the steady clock ends the run; the loop's own timeout follows the process clock.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> expired { false };
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The wait ends early once done is set; otherwise the limit has passed, and the wake makes
        // the loop look at expired.
        if (!finished.wait_for(lock, limit, [&] { return done; })) {
            expired = true;
            loop.wake();
        }
    });
    loop.runUntil([&] { return expired || condition(); });
    {
        // Setting done under the mutex keeps the watchdog from missing it between its check and
        // its sleep, which would delay the join until the limit.
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return condition();
}

std::vector<Orvex::String> keysOf(const Orvex::Dictionary& record)
{
    std::vector<Orvex::String> keys;
    for (const auto& [key, value] : record)
        keys.push_back(key.string());
    return keys;
}

Orvex::String orNull(const Orvex::String& text)
{
    return text.isNull() ? Orvex::String("<null>") : text;
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (size_t count = std::fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, count);
    ::pclose(pipe);
    return output;
}

void quietChildOfTest()
{
    // Linux sends this signal when the thread that forked ends, and the setting survives an
    // ordinary exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
}

std::string shellQuoted(const std::string& text)
{
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string result = "'";
    for (char character : text)
        result += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return result + "'";
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

Orvex::Date utc(int year, int month, int day, int hour, int minute, double second)
{
    // Days from the civil date (proleptic Gregorian), counted from 1970-01-01.
    year -= month <= 2;
    // Years start in March here, so January and February belong to the year before. The era is
    // rounded down for negative years too: year -1 gives era -1 and year 399 of it.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    // With March as month 0, a leap day falls at the year's end and shifts no other month. The
    // fraction yields the days before each month: April gives (153 + 2) / 5 = 31.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 is the count at 1970-01-01. For 2000-03-01
    // the era is 5 and the day 0, so 730485 - 719468 = 11017.
    const double days = era * 146097.0 + dayOfEra - 719468;
    return Orvex::Date::fromUnixTime(days * 86400 + hour * 3600 + minute * 60 + second);
}

} // namespace OrvexTest
