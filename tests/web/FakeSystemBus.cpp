/*
 * Gives a test a private D-Bus daemon and a Python script on it that plays the system services.
 * The constructor starts the daemon, waits for its socket, exports the address and then starts the
 * script, which says "ready" on its output. After that, command sends one line and readLine
 * collects the answer, both over pipes. The destructor ends the script first and the daemon last.
 */
#include "FakeSystemBus.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OrvexTest {

namespace {

constexpr auto answerLimit = std::chrono::seconds(10);

// Ends a child, asking first; a child that does not go in time is killed.
void endChild(pid_t child)
{
    // The check matters for a fork that failed or never happened: kill with 0 would signal the
    // test's own process group, and -1 every process it may signal.
    if (child <= 0)
        return;
    ::kill(child, SIGTERM);
    int status = 0;
    if (!waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(5))) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
}

} // namespace

FakeSystemBus::FakeSystemBus()
{
    std::filesystem::path socket = m_folder.path() / "system_bus_socket";
    std::filesystem::path config = m_folder.path() / "bus.conf";
    // A session bus's rules: anyone may own any name and talk to anyone.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
                          << socket.string()
                          << "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    std::string configArgument = "--config-file=" + config.string();
    // With --nofork the daemon keeps the process id from this fork, so the destructor can end it
    // by that id.
    m_daemon = ::fork();
    if (m_daemon == 0) {
        int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        ::execl("/usr/bin/dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", nullptr);
        ::_exit(127);
    }
    // The socket file shows that the daemon has begun to listen; without it no script is started.
    if (m_daemon < 0 || !waitUntil([&] { return std::filesystem::exists(socket); }))
        return;
    // Exported before the second fork, so the script inherits the address.
    m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket.string());

    int input[2];
    int output[2];
    // Close-on-exec keeps the script from holding the write end of its own input, which would hide
    // the end of input it waits for. The copies made by dup2 do not carry the flag and survive.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        return;
    std::string script = std::string(ORVEX_SOURCE_DIR) + "/tests/web/fake-system-services.py";
    m_fake = ::fork();
    if (m_fake == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::execl("/usr/bin/python3", "python3", script.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    m_toFake = input[1];
    m_fromFake = output[0];
    m_ready = m_fake > 0 && readLine() == "ready";
}

FakeSystemBus::~FakeSystemBus()
{
    // The fake ends when its input closes.
    if (m_toFake >= 0)
        ::close(m_toFake);
    if (m_fake > 0) {
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(m_fake, &status, WNOHANG) == m_fake; }, std::chrono::seconds(5)))
            endChild(m_fake);
    }
    if (m_fromFake >= 0)
        ::close(m_fromFake);
    endChild(m_daemon);
}

// An empty answer can mean that the pipe is missing, the write fell short or no line came in time.
std::string FakeSystemBus::command(const std::string& line)
{
    std::string text = line + "\n";
    if (m_toFake < 0 || ::write(m_toFake, text.data(), text.size()) != ssize_t(text.size()))
        return {};
    return readLine();
}

std::string FakeSystemBus::readLine()
{
    // One deadline covers the whole line, so output that trickles in does not extend the wait.
    auto deadline = std::chrono::steady_clock::now() + answerLimit;
    while (true) {
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            // Text after the newline stays for the next call: "a\nb" answers "a" and keeps "b".
            m_pending.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (m_fromFake < 0 || left.count() <= 0)
            return {};
        pollfd ready { m_fromFake, POLLIN, 0 };
        int polled = ::poll(&ready, 1, int(left.count()));
        // A signal cut the wait short; the next pass works out the time left anew.
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};
        char buffer[4096];
        ssize_t count = ::read(m_fromFake, buffer, sizeof buffer);
        // Zero means the script closed its output, so no full line can follow.
        if (count <= 0)
            return {};
        m_pending.append(buffer, size_t(count));
    }
}

} // namespace OrvexTest
