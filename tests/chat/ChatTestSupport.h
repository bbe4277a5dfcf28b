/*
 * Runs a chat screen inside a test, with time, zone, language and presentation under the test's
 * control. The fixture hands its recording delegate to the screen; what the screen asks of it
 * becomes a text line or a counter, and the scripted replies go back into the same screen. A test
 * calls show() first, acts, then lets the main run loop run through drain(), layout() or later()
 * before it looks at the result. The clock, the presenter and the device profile are process-wide,
 * so SetUp installs them and TearDown puts defaults back for the next test.
 */
#pragma once
#include "chat/KPChatConversation.h"
#include "chat/KPChatConversationViewController.h"
#include "chat/KPChatConversationViewControllerDelegate.h"
#include "loop/RunLoop.h"
#include "runtime/Clock.h"
#include "support/ScopedEnvironment.h"
#include "support/ScreenLookup.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "ui/Window.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace OrvexTest {

inline Orvex::RefPtr<KPChatMessage> said(const char* text, const char* contact = "")
{
    return KPChatMessage::messageWithMessage(Orvex::String(text), Orvex::String(contact));
}

inline std::vector<std::string> textsOf(const KPChatConversation& conversation)
{
    std::vector<std::string> list;
    for (const auto& message : conversation.messageList())
        list.push_back(message->message().utf8());
    return list;
}

// The chat task's place in the screen tests: it records every turn as a line and ends each turn at
// once, unless `holdTurns` is set (the test ends it). A reply may be given per sent text.
class RecordingChatDelegate final : public Orvex::Object, public KPChatConversationViewControllerDelegate {
public:
    // A test puts a method in `withoutMethods` to have the screen see a delegate that lacks it;
    // otherwise each one counts as implemented.
    bool implements(Method method) const override { return !withoutMethods.count(method); }
    void chatConversationViewControllerFinished(KPChatConversationViewController& screen, bool success, bool commitCopy, const Orvex::String& final) override
    {
        // A success with commitCopy set and the final text "hi" gives "finished copy hi"; a plain
        // cancel gives just "cancelled".
        lines.push_back(std::string(success ? "finished" : "cancelled") + (commitCopy ? " copy" : "") + (final.isEmpty() ? "" : " " + final.utf8()));
        if (success)
            screen.finishLastActivity();
    }
    void chatConversationViewControllerSendMessage(KPChatConversationViewController& screen, KPChatMessage& message, KPChatConversation& conversation) override
    {
        // The count is read before a scripted reply is added, so it tells the length of the
        // conversation as it was handed over.
        lines.push_back("send " + message.message().utf8() + " [" + std::to_string(conversation.count()) + "]");
        handed = Orvex::RefPtr<KPChatConversation>(&conversation);
        auto reply = replies.find(message.message().utf8());
        // The reply goes in before the turn ends and also while `holdTurns` is set; holding keeps
        // back only the end of the turn.
        if (reply != replies.end())
            screen.addMessages({ KPChatMessage::messageWithMessage(Orvex::String(reply->second), "Bot") });
        end(screen);
    }
    void chatConversationViewControllerChatConversationChanged(KPChatConversationViewController&, KPChatConversation&) override { ++changes; }
    void chatConversationViewControllerRefreshChatConversation(KPChatConversationViewController& screen, KPChatConversation& conversation) override
    {
        lines.push_back("refresh [" + std::to_string(conversation.count()) + "]");
        end(screen);
    }
    void chatConversationViewControllerPerformCommand(KPChatConversationViewController& screen, const Orvex::String& command, KPChatConversation& conversation) override
    {
        lines.push_back("command " + command.utf8() + " [" + std::to_string(conversation.count()) + "]");
        handed = Orvex::RefPtr<KPChatConversation>(&conversation);
        // A held command reports nothing at all: the test has to call commandFinished as well as
        // finishLastActivity.
        if (holdTurns)
            return;
        auto result = commandResults.find(command.utf8());
        // The result is handed over before the activity ends. A command without an entry in
        // `commandResults` finishes with null.
        screen.commandFinished(command, result == commandResults.end() ? nullptr : result->second);
        screen.finishLastActivity();
    }
    void chatConversationViewControllerCommitChatConversation(KPChatConversationViewController&, KPChatConversation& conversation) override
    {
        lines.push_back("commit " + std::to_string(conversation.count()));
    }
    void chatConversationViewControllerCommitFavoritePrompts(KPChatConversationViewController&, const std::vector<Orvex::String>& prompts) override
    {
        lines.push_back("prompts " + std::to_string(prompts.size()));
    }
    Orvex::Value chatConversationViewControllerValueForVariable(KPChatConversationViewController&, const Orvex::String& name) override
    {
        auto found = variables.find(name.utf8());
        return found == variables.end() ? Orvex::Value() : found->second;
    }
    void chatConversationViewControllerSetValueForVariable(KPChatConversationViewController&, const Orvex::Value& value, const Orvex::String& name) override
    {
        variables[name.utf8()] = value;
    }
    void end(KPChatConversationViewController& screen)
    {
        if (!holdTurns)
            screen.finishLastActivity();
    }

    std::vector<std::string> lines;
    std::map<std::string, std::string> replies;
    std::map<std::string, Orvex::RefPtr<KPChatConversation>> commandResults;
    std::map<std::string, Orvex::Value> variables;
    std::set<Method> withoutMethods;
    // The conversation of the latest send or command; a refresh leaves it as it was.
    Orvex::RefPtr<KPChatConversation> handed;
    int changes { 0 };
    bool holdTurns { false };
};

// A chat screen shown by the scripted presenter in a phone profile, on the virtual clock, with a data
// root of its own (the pasteboard lives there) and fixed zone and language.
class ChatScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Work queued by an earlier test runs out here, before this test's clock and presenter are
        // in place.
        drain();
        Orvex::DeviceProfile::setCurrent(profile());
        Orvex::Clock::useVirtualTime(utc(2026, 3, 4, 9, 30));
        presenter = Orvex::ScriptedPresenter::create();
        Orvex::Presenter::setCurrent(presenter);
    }
    void TearDown() override
    {
        // The screen got the delegate as a bare pointer, so the tie is cut while both still exist.
        // A delegate that the test itself put in is left alone.
        if (screen && screen->delegate() == delegate.get())
            screen->setDelegate(nullptr);
        drain();
        Orvex::Presenter::setCurrent(nullptr);
        Orvex::Clock::useSystemTime();
        Orvex::DeviceProfile::setCurrent("phone-375");
    }
    // Override to run a whole fixture in another profile; SetUp reads it before a screen exists.
    virtual const char* profile() const { return "phone-375"; }
    static void drain()
    {
        // Ends only when runOnce() returns false, so work that queues itself again without end
        // would hang here.
        while (Orvex::RunLoop::main().runOnce()) { }
    }
    template<typename Condition> static bool runUntil(Condition condition)
    {
        return Orvex::RunLoop::main().runUntil(condition, std::chrono::seconds(5));
    }
    // Moves the virtual clock on and serves what became due.
    void later(double seconds)
    {
        Orvex::Clock::advance(std::chrono::duration<double>(seconds));
        drain();
    }
    // Makes the screen with the delegate, configured by the caller, and shows it in a navigation
    // controller; the startup commands have run when it returns.
    KPChatConversationViewController& show(const std::function<void(KPChatConversationViewController&)>& configure = {})
    {
        screen = KPChatConversationViewController::newInstance();
        screen->setTitle("Chat");
        screen->setDelegate(delegate.get());
        // Runs before the screen is presented, so that what the caller sets is there when the
        // startup commands run.
        if (configure)
            configure(*screen);
        auto navigation = Orvex::NavigationController::create(screen);
        navigation->setModalPresentationStyle(Orvex::ModalPresentationStyle::FullScreen);
        EXPECT_TRUE(presenter->rootViewController()->presentViewController(navigation, false));
        EXPECT_TRUE(runUntil([&] { return screen->hasAppeared(); }));
        layout();
        return *screen;
    }
    // Lays the window out as a round of the host does, and serves what that brings.
    void layout()
    {
        // The first drain lets pending changes reach the views before the update; the second
        // serves the work that the update itself queued.
        drain();
        presenter->window()->update();
        drain();
    }
    // Dismisses the shown screen (with its navigation controller) and lets it go.
    void close()
    {
        if (!screen)
            return;
        Orvex::RefPtr<Orvex::ViewController> shown = screen;
        // Climbs to the outermost parent, here the navigation controller from show(), since that
        // is what was presented and so has to be dismissed.
        while (Orvex::RefPtr<Orvex::ViewController> parent = shown->parentViewController())
            shown = parent;
        bool dismissed = false;
        shown->dismissViewController(false, [&] { dismissed = true; });
        EXPECT_TRUE(runUntil([&] { return dismissed; }));
        if (screen->delegate() == delegate.get())
            screen->setDelegate(nullptr);
        // Once the reference is dropped, close() may be called again and returns at once, and
        // TearDown skips its delegate step.
        screen = nullptr;
        drain();
    }
    Orvex::RefPtr<Orvex::AlertController> lastAlert() const { return presenter->lastAlert(); }

    TemporaryDirectory root;
    // Has to stay below `root`: members are built in order, so the directory's path exists when it
    // is read here, and they are destroyed in reverse, so the directory outlives the environment
    // that names it.
    ScopedEnvironment environment { { { "ORVEX_HOME", root.path().c_str() }, { "TZ", "UTC" }, { "LANG", "en_US.UTF-8" }, { "LC_ALL", nullptr },
        { "LANGUAGE", nullptr } } };
    Orvex::RefPtr<Orvex::ScriptedPresenter> presenter;
    Orvex::RefPtr<RecordingChatDelegate> delegate { Orvex::make<RecordingChatDelegate>() };
    Orvex::RefPtr<KPChatConversationViewController> screen;
};

} // namespace OrvexTest
