#include "support/TestSupport.h"

#include "runtime/Value.h"
#include <atomic>
#include <random>
#include <filesystem>
#include <spawn.h>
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
    m_previous = Orvex::Log::setSink([this](const Orvex::String& line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    });
}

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
    m_path = std::filesystem::temp_directory_path()
        / ("orvex-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

pid_t spawnSelf(const std::string& argv0, const char* variable, const std::string& task)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    variables.push_back(std::string(variable) + "=" + task);
    std::vector<char*> environment;
    for (auto& entry : variables)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace OrvexTest
