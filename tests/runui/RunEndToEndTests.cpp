#include "HostCommands.h"
#include "engine/KPTaskPrompt.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/TextField.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

namespace {

// One task that asks for a name; its answer is the run's result.
constexpr const char* askingAction = R"({
  "$class$" : "KPAction",
  "uid" : "9D1B7E44-3C2A-4F4B-8E55-6A1F0C2B7D31",
  "shortUID" : "ask",
  "name" : "Greeting",
  "runtimeTasks" : {
    "$class$" : "KPTasks",
    "tasks" : [ {
      "$class$" : "TestTask_AskText",
      "uid" : "1C6F0B2A-77E4-4E8D-9A1B-5D3C2E4F6A70",
      "title" : "Your Name",
      "localOutVariable" : "name"
    } ]
  }
})";

fs::path writeAskingAction(const fs::path& folder)
{
    fs::path file = folder / "ask.action";
    std::ofstream(file) << askingAction;
    return file;
}

struct TerminalOutcome {
    int status { -1 };
    std::string output;
};

// Runs the prompt host on a terminal of its own (a pseudo-terminal) and types each answer once the text
// before it has been printed; gives up after ten seconds of silence.
TerminalOutcome runAtTerminal(const fs::path& home, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& conversation)
{
    fs::path program = fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex-prompt-host";
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        setenv("ORVEX_HOME", home.c_str(), 1);
        setenv("ORVEX_RESOURCES", Paths::resourcesFolder().utf8().c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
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
                searchedFrom = found + conversation[next].first.size();
                ++next;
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
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace

TEST(RunEndToEnd, AtATerminalTheCardIsPrintedAndTheAnswerTypedReachesTheRun)
{
    TemporaryDirectory root;
    fs::path file = writeAskingAction(root.path());
    TerminalOutcome imported = runAtTerminal(root.path(), { "import", file.string() }, {});
    ASSERT_EQ(imported.status, 0) << imported.output;

    struct Case {
        const char* button;
        int status;
        const char* ending;
    };
    const Case cases[] = { { "OK", 0, "\nAda\r\n" }, { "Cancel", 2, "orvex: the run was cancelled\r\n" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The card's title and its field, then its buttons.
        TerminalOutcome run = runAtTerminal(
            root.path(), { "run", "ask", "--yes" }, { { "Your Name", "Ada" }, { "Choose", c.button } });
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_TRUE(run.output.ends_with(c.ending)) << run.output;
    }
}

TEST(RunEndToEnd, InAWindowAPersonTypesIntoTheCardAndTheRunGoesOn)
{
    VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    TemporaryDirectory root;
    ScopedEnvironment environment({ { "ORVEX_HOME", root.path().c_str() }, { "DISPLAY", display.name().c_str() },
        { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    ASSERT_EQ(importCommand({ writeAskingAction(root.path()).string() }), 0);

    // The person at the window: waits for the card, clicks into its field, types, and clicks OK.
    std::atomic<bool> done { false };
    std::thread person([&done] {
        auto onMain = [](const std::function<void()>& body) { RunLoop::performOnMainAndWait(body); };
        auto waitFor = [&](const std::function<bool()>& condition) {
            for (int step = 0; step < 500; ++step) {
                bool holds = false;
                onMain([&] { holds = condition(); });
                if (holds)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        };
        RefPtr<KPTaskPrompt> prompt;
        RefPtr<TextField> field;
        bool shown = waitFor([&] {
            auto top = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
            prompt = top && top->isKindOf(KPTaskPrompt::staticClass()) ? static_cast<KPTaskPrompt*>(top.get()) : nullptr;
            field = prompt ? dynamic_cast<TextField*>(prompt->contentView().get()) : nullptr;
            return prompt && field && prompt->isReadyForAnswer();
        });
        EXPECT_TRUE(shown);
        if (!shown)
            return;
        auto clickOn = [&](View& view) {
            onMain([&] {
                Rect frame = view.convertRectToView(view.bounds(), nullptr);
                auto* window = dynamic_cast<WindowPresenter*>(Presenter::current().get());
                pushMouseClick(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2, window ? window->scale() : 1);
            });
        };
        clickOn(*field);
        SDL_Event typed {};
        typed.type = SDL_TEXTINPUT;
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "Ada");
        SDL_PushEvent(&typed);
        bool typedIn = waitFor([&] { return field->text() == String("Ada"); });
        EXPECT_TRUE(typedIn);
        if (typedIn)
            clickOn(*prompt->btnOK());
        else
            onMain([&] { prompt->doCancel(); });
        done = true;
    });

    testing::internal::CaptureStdout();
    const char* command[] = { "orvex", "run", "ask", "--yes" };
    int status = hostMain(4, const_cast<char**>(command));
    std::string printed = testing::internal::GetCapturedStdout();
    person.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, "Ada\n");

    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}
