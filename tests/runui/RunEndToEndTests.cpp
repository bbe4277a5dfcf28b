/*
 * Takes an action from import to a finished run, once with a separate host program at a terminal
 * and once through hostMain in this process on a virtual X display. Both tests start from the same
 * one-task action written to a temporary folder, and both check the exit status and the printed
 * result. In the window test hostMain holds the test's own thread until the run ends, so a second
 * thread plays the person and reaches the card through the main loop.
 */
#include "HostCommands.h"
#include "engine/KPTaskPrompt.h"
#include "fs/Paths.h"
#include "loop/RunLoop.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TerminalRun.h"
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
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is used.
    std::ofstream(file) << askingAction;
    return file;
}

fs::path promptHost()
{
    return fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex-prompt-host";
}

} // namespace

TEST(RunEndToEnd, AtATerminalTheCardIsPrintedAndTheAnswerTypedReachesTheRun)
{
    TemporaryDirectory root;
    fs::path file = writeAskingAction(root.path());
    // The import is given no answers to type; the runs below share its folder and so find the
    // action.
    TerminalOutcome imported = runAtTerminal(promptHost(), root.path(), { "import", file.string() }, {});
    ASSERT_EQ(imported.status, 0) << imported.output;

    struct Case {
        const char* button;
        int status;
        const char* ending;
    };
    // The newline before Ada demands a line of its own, so a typed answer echoed after a label
    // does not match. The terminal turns each newline of the program into \r\n.
    const Case cases[] = { { "OK", 0, "\nAda\r\n" }, { "Cancel", 2, "orvex: the run was cancelled\r\n" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The card's title and its field, then its buttons.
        TerminalOutcome run = runAtTerminal(
            promptHost(), root.path(), { "run", "ask", "--yes" }, { { "Your Name", "Ada" }, { "Choose", c.button } });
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
    // Started before hostMain, which returns only when the run is over.
    std::thread person([&done] {
        auto onMain = [](const std::function<void()>& body) { RunLoop::performOnMainAndWait(body); };
        RefPtr<KPTaskPrompt> prompt;
        RefPtr<TextField> field;
        bool shown = waitOnMainUntil([&] {
            auto top = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
            prompt = top && top->isKindOf(KPTaskPrompt::staticClass()) ? static_cast<KPTaskPrompt*>(top.get()) : nullptr;
            field = prompt ? dynamic_cast<TextField*>(prompt->contentView().get()) : nullptr;
            return prompt && field && prompt->isReadyForAnswer();
        });
        EXPECT_TRUE(shown);
        if (!shown)
            return;
        clickOnMain(*field);
        SDL_Event typed {};
        typed.type = SDL_TEXTINPUT;
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "Ada");
        SDL_PushEvent(&typed);
        // The event is only queued, so the text has to arrive before OK is clicked.
        bool typedIn = waitOnMainUntil([&] { return field->text() == String("Ada"); });
        EXPECT_TRUE(typedIn);
        // Without the text the card is cancelled, so that hostMain can still return.
        if (typedIn)
            clickOnMain(*prompt->btnOK());
        else
            onMain([&] { prompt->doCancel(); });
        done = true;
    });

    testing::internal::CaptureStdout();
    const char* command[] = { "orvex", "run", "ask", "--yes" };
    int status = hostMain(4, const_cast<char**>(command));
    // Taken back before the checks below, so that their messages are not captured.
    std::string printed = testing::internal::GetCapturedStdout();
    person.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(status, 0);
    // The captured output is no terminal, so the newline stays plain.
    EXPECT_EQ(printed, "Ada\n");

    // The presenter and the support object are process-wide: they are cleared once the loop has
    // run what was left, so that later tests do not inherit them.
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}
