/*
 * Draws chat screens on phone and tablet profiles in light or dark style and compares each window
 * with a stored golden image. The parameterized tests fill the screen they get from show(), and
 * expectGolden then lets time pass, updates the window and builds the image name from the state
 * and the look. A tablet fixture does the same for a history list beside a chat, under a fixed
 * image name. The sample conversations carry fixed dates, so the times in them do not come from
 * the moment of the run.
 */
#include "ChatTestSupport.h"
#include "chat/KPChatConversationListViewController.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPChatViewController.h"
#include "support/GoldenImage.h"
#include "ui/Appearance.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The device serves twice: as the profile the fixture runs under and as the first part of the
// image name. Only the pointer is kept, so it must be a literal or outlive the tests.
struct ChatLook {
    const char* device;
    InterfaceStyle style;
};

// A dark "phone-375" gives "phone-375-dark". Golden image names and test names both come from
// here, so a change renames both.
std::string lookName(const ChatLook& look)
{
    return std::string(look.device) + (look.style == InterfaceStyle::Dark ? "-dark" : "-light");
}

// Puts the message on 4 March 2026 at the given UTC time. An empty contact makes it the person's
// own.
RefPtr<KPChatMessage> at(const char* text, const char* contact, int hour, int minute)
{
    auto message = said(text, contact);
    message->setDate(utc(2026, 3, 4, hour, minute));
    return message;
}

// A conversation with what a chat shows: the person's questions, replies with emphasis, a code block
// and a picture, a liked reply with variants.
RefPtr<KPChatConversation> sampleConversation()
{
    auto answer = at("You can **rename** files with `mv`, for example:\n```sh\nmv old_name.txt new_name.txt\n```\nIt works on *folders* too.", "Assistant", 9, 2);
    auto liked = at("Sure! Here is a shorter one.", "Assistant", 9, 5);
    // Adds a variant to this reply, not another message, so the conversation below still has five
    // messages.
    liked->addMessage("Here is a much shorter answer.");
    liked->setLiked(true);
    auto picture = KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImage(UIImageExtended::imageWithColor(*Color::create(0.95, 0.6, 0.2), { 240, 160 })));
    picture->setDate(utc(2026, 3, 4, 9, 3));
    return KPChatConversation::conversationWithMessages({ at("How do I rename a file?", "", 9, 1), answer, picture, at("Shorter, please", "", 9, 4), liked });
}

class ChatGolden : public ChatScreenTest, public testing::WithParamInterface<ChatLook> {
protected:
    const char* profile() const override { return GetParam().device; }
    void SetUp() override
    {
        // Set before the base SetUp, so whatever that creates already finds the style. The
        // window's background has to wait until the presenter is there.
        Appearance::setCurrentInterfaceStyle(GetParam().style);
        ChatScreenTest::SetUp();
        bool dark = GetParam().style == InterfaceStyle::Dark;
        presenter->window()->setBackgroundColor(dark ? Color::create(0, 0, 0) : Color::create(1, 1, 1));
    }
    void TearDown() override
    {
        ChatScreenTest::TearDown();
        // The style is shared by the whole process. Without this reset a dark case would leak into
        // later tests that set no style, such as ChatSplitGolden.
        Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
    }
    void expectGolden(const std::string& state)
    {
        // Time moves on before the update, so changes made in that step are in the captured
        // window. The state "empty" in the dark phone look is compared as "empty-phone-375-dark".
        later(1);
        presenter->window()->update();
        expectMatchesGolden(*presenter->window(), "tests/chat/golden", state + "-" + lookName(GetParam()));
    }
};

} // namespace

TEST_P(ChatGolden, Conversation)
{
    auto& chat = show([](KPChatConversationViewController& screen) { screen.setMessagePlaceholder("Ask anything"); });
    chat.setChatConversation(sampleConversation());
    chat.messagesViewController()->scrollToBottom();
    expectGolden("conversation");
}

TEST_P(ChatGolden, DraftsTypingAndTheField)
{
    auto& chat = show();
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ at("Summarize these two notes", "", 9, 10) }));
    for (const char* text : { "Meeting notes: budget, hiring, the new office", "Shopping list" }) {
        auto draft = said(text);
        draft->setDraft(true);
        // Must follow setDraft, which clears this flag.
        draft->setDrafts(true);
        chat.addMessage(draft);
    }
    auto typing = said("", "Assistant");
    typing->setTyping(true);
    chat.addMessages({ typing });
    chat.setMessageText("Focus on the budget");
    expectGolden("drafts-typing");
}

TEST_P(ChatGolden, SelectionMode)
{
    auto& chat = show();
    chat.setChatConversation(sampleConversation());
    chat.messagesViewController()->selectMessagesForAnyContact();
    expectGolden("selection");
}

TEST_P(ChatGolden, Empty)
{
    show([](KPChatConversationViewController& screen) { screen.setMessagePlaceholder("Message"); });
    expectGolden("empty");
}

// Four tests in three looks need twelve golden images; the tablet is drawn in light style only.
INSTANTIATE_TEST_SUITE_P(Looks, ChatGolden,
    testing::Values(ChatLook { "phone-375", InterfaceStyle::Light }, ChatLook { "phone-375", InterfaceStyle::Dark },
        ChatLook { "tablet-1024", InterfaceStyle::Light }),
    [](const testing::TestParamInfo<ChatLook>& info) {
        std::string name = lookName(info.param);
        // GoogleTest allows only letters, digits and underscores in these names, so
        // "phone-375-dark" becomes "phone_375_dark". The image files keep their hyphens.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

class ChatSplitGolden : public ChatScreenTest {
protected:
    const char* profile() const override { return "tablet-1024"; }
};

TEST_F(ChatSplitGolden, HistoryBesideTheChat)
{
    auto conversation = sampleConversation();
    auto yesterday = KPChatConversation::conversationWithMessages({ at("Plan a trip to Rome", "", 8, 0) });
    // at() dates everything on 4 March, so the day is overwritten here to spread the conversations
    // over different history sections.
    yesterday->messageAtIndex(0)->setDate(utc(2026, 3, 3, 8, 0));
    auto older = KPChatConversation::conversationWithMessages({ at("Explain closures in Swift", "", 8, 0) });
    older->messageAtIndex(0)->setDate(utc(2025, 12, 1, 8, 0));
    auto split = make<KPChatViewController>();
    split->chatConversationListViewController()->setList(Array::create({ Value(conversation), Value(yesterday), Value(older) }).get());
    auto chat = split->chatConversationViewController();
    chat->setTitle("Chat");
    chat->setDelegate(delegate.get());
    chat->setMaintainChatHistory(true);
    chat->setChatConversationHistory({ conversation, yesterday, older });
    split->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(split, false));
    ASSERT_TRUE(runUntil([&] { return chat->hasAppeared(); }));
    later(1);
    presenter->window()->update();
    expectMatchesGolden(*presenter->window(), "tests/chat/golden", "split-tablet-1024-light");
    // Detaches the fixture's delegate, so a chat that outlives the test body no longer calls it.
    chat->setDelegate(nullptr);
}
