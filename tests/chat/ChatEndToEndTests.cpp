/*
 * Takes a small echo chat through import and run as a user would. The first test starts the built
 * program at a terminal, where a chat can't be shown and the run has to end with an error. The
 * second calls the host's entry point in this process on a virtual display, while a second thread
 * plays the person who types, sends and closes the window. Both write the same action file into a
 * temporary folder and import it before running it by its short identifier.
 */
#include "HostCommands.h"
#include "chat/KPChatConversationViewController.h"
#include "chat/KPTask_AddChatMessage.h"
#include "chat/KPTask_Chat.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TerminalRun.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/Button.h"
#include "ui/Presenter.h"
#include "ui/TextView.h"
#include "ui/WindowPresenter.h"
#include "utilities/KPNamedValue.h"
#include <SDL.h>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

namespace {

// A chat whose send workflow answers each message with "Echo: " and the message.
fs::path writeEchoAction(const fs::path& folder)
{
    auto reply = KPTask::newTask<KPTask_AddChatMessage>(16);
    reply->setConversation("conversation");
    reply->setContact("Echo Bot");
    // Reads the newest message from the variable `conversation`, so the workflow has to declare
    // that name as an argument; the same name is declared again as its output.
    reply->setMessage("Echo: $(conversation.messages.@lastObject.message)");
    auto workflow = KPTasks::tasksWithTaskArray({ reply });
    workflow->setTasksType(16);
    workflow->setUid("2F0C9B1E-5A7D-4E3B-8C6F-1D2E3F4A5B6C");
    workflow->setDisplayName("Answer");
    workflow->setArguments(Array::create({ Value(KPNamedValue::valueWithName("conversation", "")) }));
    workflow->setOutputArguments(Array::create({ Value(KPNamedValue::valueWithName("conversation", "conversation")) }));
    auto chat = KPTask::newTask<KPTask_Chat>(1);
    chat->setTitle("Echo");
    // The chat refers to its workflow by identifier only, so the workflow itself must also be
    // listed in the action, as is done further down.
    chat->setWorkflowUID(workflow->uid());
    chat->setWorkflowDisplayName("Answer");
    auto main = KPTasks::tasksWithTaskArray({ chat });
    main->setTasksType(1);
    auto action = KPAction::actionWithUid("7A3E5C19-0B2D-4F6A-9E8C-4D5B6A7C8E90", "Echo Chat", nullptr, 0, nullptr, main, nullptr);
    // The name that `run echo` looks up; the display name is a different one.
    action->setShortUID("echo");
    action->setWorkflows(Array::create({ Value(workflow) }));
    fs::path file = folder / "echo.action";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // anyone imports it.
    std::ofstream(file) << KPJSONSerializer().serializeToString(Value(action), true).utf8();
    return file;
}

fs::path orvexProgram()
{
    return fs::path(ORVEX_BINARY_DIR) / "bin" / "orvex";
}

} // namespace

TEST(ChatEndToEnd, AtATerminalTheChatEndsAtOnceWithAClearLine)
{
    TemporaryDirectory root;
    fs::path file = writeEchoAction(root.path());
    // Import and run are separate processes that share nothing but the folder, so the import has
    // to succeed first.
    TerminalOutcome imported = runAtTerminal(orvexProgram(), root.path(), { "import", file.string() }, {});
    ASSERT_EQ(imported.status, 0) << imported.output;
    TerminalOutcome run = runAtTerminal(orvexProgram(), root.path(), { "run", "echo", "--yes" }, {});
    // An error gives 1, unlike the 2 that a cancelled chat returns in the next test.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("The chat cannot be shown here"), std::string::npos) << run.output;
}

TEST(ChatEndToEnd, InAWindowTypedTextGetsTheWorkflowsReplyAndClosingTheWindowCancels)
{
    VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    TemporaryDirectory root;
    // Set before the import and the run so that both use the temporary home. Clearing the Wayland
    // display and naming the x11 driver make SDL open its window on the virtual display.
    ScopedEnvironment environment({ { "ORVEX_HOME", root.path().c_str() }, { "DISPLAY", display.name().c_str() },
        { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    ASSERT_EQ(importCommand({ writeEchoAction(root.path()).string() }), 0);

    // The person at the window: waits for the chat, clicks into the field, types, clicks Send, waits for
    // the reply, and closes the window.
    std::atomic<bool> replied { false };
    // `hostMain` keeps this test's thread busy until the window closes, so the person needs a
    // thread of their own.
    std::thread person([&replied] {
        RefPtr<KPChatConversationViewController> chat;
        bool shown = waitOnMainUntil([&] {
            chat = KPChatConversationViewController::presentedChatConversationViewController();
            // An empty activity queue means that the chat has finished what it does on opening, so
            // the typed message doesn't wait behind it.
            return chat && chat->hasAppeared() && chat->activityQueue().count() == 0;
        });
        EXPECT_TRUE(shown);
        if (shown) {
            clickOnMain(chat->edtMessage());
            SDL_Event typed {};
            // One text event carries the whole word. The click before it gives the field the focus
            // that the text needs.
            typed.type = SDL_TEXTINPUT;
            std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "hello");
            SDL_PushEvent(&typed);
            // Pushed events are handled later, so Send is clicked only once the text has arrived;
            // an earlier click could send an empty message.
            bool typedIn = waitOnMainUntil([&] { return chat->messageText() == String("hello"); });
            EXPECT_TRUE(typedIn);
            if (typedIn)
                clickOnMain(chat->btnSend());
            replied = waitOnMainUntil([&] {
                auto conversation = chat->chatConversation();
                return conversation->count() == 2 && conversation->messageAtIndex(1)->message() == String("Echo: hello")
                    && conversation->messageAtIndex(1)->contact() == String("Echo Bot");
            });
        }
        // The window manager's close button.
        SDL_Event close {};
        // Pushed even when the chat never appeared or a wait ran out; otherwise `hostMain` would
        // go on and the test would hang instead of failing.
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
    });

    const char* command[] = { "orvex", "run", "echo", "--yes" };
    int status = hostMain(4, const_cast<char**>(command));
    // Joined before `replied` is read and before the display and the environment it uses go away.
    person.join();
    EXPECT_TRUE(replied);
    EXPECT_EQ(status, 2) << "closing the window is a Cancel";

    // Work still queued may refer to the presenter, so the loop is drained before the two globals
    // are cleared for the next test.
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}
