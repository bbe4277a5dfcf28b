// `orvex run` with a screen open in a window ends promptly on SIGTERM and SIGINT: the window module
// once took both signals for a quit event that nothing read, so neither `timeout` nor Ctrl-C stopped it.

#include "StartupTestSupport.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using OrvexTest::shellQuoted;
namespace fs = std::filesystem;

namespace {

// An alert that waits for a button, then a task that would fail the run had the alert been answered.
constexpr const char* alertAction = R"({
  "$class$" : "KPAction",
  "uid" : "0E6C2B7A-5D41-4A8F-B3C2-7E9D1F0A4B65",
  "shortUID" : "alert",
  "name" : "Waiting Alert",
  "runtimeTasks" : {
    "$class$" : "KPTasks",
    "tasks" : [ {
      "$class$" : "KPTask_ChoiceAlert",
      "uid" : "5A3F1C9E-2B7D-4E60-8C14-9D2E6B0F7A13",
      "title" : "Keep waiting",
      "items" : [ { "$class$" : "KPChoice", "name" : "Go on", "value" : "go" } ]
    } ]
  }
})";

// The command's process; killed at the end of the test whatever happened.
struct CommandProcess {
    pid_t pid { -1 };
    ~CommandProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

bool windowShown(const std::string& display)
{
    return OrvexTest::commandOutput("xwininfo -root -tree -display " + shellQuoted(display) + " 2>/dev/null")
               .find("\"Orvex\"")
        != std::string::npos;
}

} // namespace

TEST(HostTermination, ASignalCancelsTheRunClosesTheWindowAndEndsTheProcess)
{
    OrvexTest::VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    OrvexTest::TemporaryDirectory root;
    fs::path file = root.path() / "alert.action";
    std::ofstream(file) << alertAction;
    std::string home = "env ORVEX_HOME=" + shellQuoted(root.path().string()) + " ";
    std::string imported = OrvexTest::commandOutput(
        home + shellQuoted(ORVEX_HOST_PROGRAM) + " import " + shellQuoted(file.string()) + " 2>&1; echo exit=$?");
    ASSERT_NE(imported.find("exit=0"), std::string::npos) << imported;

    // The test's own environment, with the display and the data root of the test.
    std::vector<std::string> settings = { "ORVEX_HOME=" + root.path().string(), "DISPLAY=" + display.name(),
        "SDL_VIDEODRIVER=x11" };
    for (char** variable = environ; *variable; ++variable) {
        std::string_view setting(*variable);
        if (!setting.starts_with("ORVEX_HOME=") && !setting.starts_with("DISPLAY=") && !setting.starts_with("SDL_VIDEODRIVER=")
            && !setting.starts_with("WAYLAND_DISPLAY="))
            settings.emplace_back(setting);
    }
    std::vector<const char*> environment;
    for (const auto& setting : settings)
        environment.push_back(setting.c_str());
    environment.push_back(nullptr);
    const char* arguments[] = { "orvex", "run", "alert", "--yes", nullptr };

    for (int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(strsignal(signal));
        fs::path errors = root.path() / ("errors-" + std::to_string(signal));
        int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(errorFile, 0);
        CommandProcess child;
        child.pid = ::fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            OrvexTest::quietChildOfTest();
            ::dup2(errorFile, 2);
            ::execve(ORVEX_HOST_PROGRAM, const_cast<char**>(arguments), const_cast<char**>(environment.data()));
            ::_exit(127);
        }
        ::close(errorFile);
        ASSERT_TRUE(OrvexTest::waitUntil([&] { return windowShown(display.name()); }, std::chrono::seconds(30)))
            << "the alert's window never opened: " << OrvexTest::readFile(errors);

        ASSERT_EQ(::kill(child.pid, signal), 0);
        int status = 0;
        bool ended = OrvexTest::waitUntil([&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; },
            std::chrono::seconds(10));
        ASSERT_TRUE(ended) << "the process went on after the signal";
        child.pid = -1;
        // Ended by the signal, as a stopped program is, after its run was cancelled.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        std::string said = OrvexTest::readFile(errors);
        EXPECT_TRUE(said.ends_with("orvex: the run was cancelled\n")) << said;
        EXPECT_EQ(said.find("not dismissed"), std::string::npos) << said;
        EXPECT_FALSE(windowShown(display.name()));
    }
}
