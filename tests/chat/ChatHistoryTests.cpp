/*
 * Checks how chat history is grouped by day, deleted from, opened and followed, on a phone and in
 * a tablet's split view, and how data descriptors title, preview and edit conversations and
 * messages. Most tests build conversations whose last message lies a set number of hours before a
 * fixed "now", then read the list's groups back as plain text. Picks are made by calling the
 * list's row selection method, and the tests wait until the chat has switched. The descriptor test
 * presents real screens and collects the reported edits in a recording delegate.
 */
#include "ChatTestSupport.h"
#include "chat/KPChatConversationGroup.h"
#include "chat/KPChatConversationListViewController.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPChatViewController.h"
#include "text/AttributedString.h"
#include "ui/BarButtonItem.h"
#include "ui/TableView.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPDataDescriptorDelegate.h"
#include "viewers/KPDataDescriptor_ChatConversation.h"
#include "viewers/KPDataDescriptor_ChatMessage.h"
#include "viewers/KPTextViewController.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A conversation whose last message is the given number of hours before "now" (2026-03-04 09:30 UTC).
RefPtr<KPChatConversation> endingHoursAgo(const char* text, double hours)
{
    auto message = said(text);
    // Dates count in seconds, hence 3600 per hour. Twelve hours before 09:30 is 21:30 on the day
    // before, so that conversation belongs to yesterday although it is less than 24 hours old.
    message->setDate(Date(utc(2026, 3, 4, 9, 30).timeIntervalSinceReferenceDate() - hours * 3600));
    return KPChatConversation::conversationWithMessages({ message });
}

// Turns each group into one line, its title followed by the first message of each conversation,
// such as "Today: just now this morning". It reads the groups as they stand and does not build
// them. A conversation without messages has nothing at index 0, so it is written as "(empty)".
std::vector<std::string> sections(KPChatConversationListViewController& list)
{
    std::vector<std::string> shown;
    for (const auto& group : list.groups()) {
        std::string line = group->title().utf8() + ":";
        for (const auto& conversation : group->chatConversations())
            line += " " + (conversation->isEmpty() ? std::string("(empty)") : conversation->messageAtIndex(0)->message().utf8());
        shown.push_back(line);
    }
    return shown;
}

// Keeps the finished edits in the order they arrive, so a test can check that a preview reports
// none and what an edit hands back. Creation reports are ignored.
class EditRecorder final : public Object, public KPDataDescriptorDelegate {
public:
    void dataDescriptorDataCreated(KPDataDescriptor&, const Value&) override { }
    void dataDescriptorEditFinished(KPDataDescriptor&, const Value& data, uint64_t index, bool success) override
    {
        edits.push_back({ data, index, success });
    }
    struct Edit {
        Value data;
        uint64_t index;
        bool success;
    };
    std::vector<Edit> edits;
};

} // namespace

using ChatHistory = ChatScreenTest;

TEST_F(ChatHistory, ConversationsGroupByTheDayOfTheirLastMessageAndOlderTakesTheRest)
{
    auto list = KPChatConversationListViewController::newInstance();
    // The input is deliberately out of order. The result shows that sections run from newest to
    // oldest and that conversations inside a section do too: "just now" (0 hours) comes before
    // "this morning" (2 hours). The 200000-day-old one lies beyond even the period number 99999
    // and still lands in Older, where the conversation without messages comes last.
    auto conversations = Array::create({ Value(endingHoursAgo("last year", 24 * 400)), Value(endingHoursAgo("this morning", 2)),
        Value(make<KPChatConversation>()), Value(endingHoursAgo("ten days", 24 * 10)), Value(endingHoursAgo("yesterday evening", 12)),
        Value(endingHoursAgo("five days", 24 * 5)), Value(endingHoursAgo("ancient", 24 * 200000)), Value(endingHoursAgo("just now", 0)) });
    list->setList(conversations.get());
    // This list is not presented, so the test builds the groups itself, and does so again after
    // the next setList.
    list->buildGroups();
    EXPECT_EQ(sections(*list), (std::vector<std::string> { "Today: just now this morning", "Yesterday: yesterday evening", "Previous 7 days: five days",
                                   "Previous 30 days: ten days", "Older: last year ancient (empty)" }));

    // Sections without conversations are left out.
    list->setList(Array::create({ Value(endingHoursAgo("old", 24 * 40)), Value(endingHoursAgo("new", 1)) }).get());
    list->buildGroups();
    EXPECT_EQ(sections(*list), (std::vector<std::string> { "Today: new", "Older: old" }));

    // Each section is identified by its period number, and the title is derived from that number
    // alone.
    struct Period {
        int32_t period;
        const char* title;
    } periods[] = { { 0, "Today" }, { 1, "Yesterday" }, { 7, "Previous 7 days" }, { 30, "Previous 30 days" }, { 99999, "Older" } };
    for (const auto& p : periods)
        EXPECT_EQ(KPChatConversationGroup::titleForPeriod(p.period), String(p.title));
    // A conversation without messages has no last date to compare, so a dated section refuses it
    // and Older takes it.
    EXPECT_FALSE(KPChatConversationGroup::groupWithPeriod(30)->accepts(*make<KPChatConversation>()));
}

TEST_F(ChatHistory, EveryConversationButTheOpenOneCanBeDeleted)
{
    // One and two hours before 09:30 both fall on today, so these become rows 0 and 1 of section
    // 0. The conversation without messages goes to Older, which makes it row 0 of section 1.
    auto open = endingHoursAgo("open", 1);
    auto other = endingHoursAgo("other", 2);
    auto empty = make<KPChatConversation>();
    auto list = KPChatConversationListViewController::newInstance();
    list->setList(Array::create({ Value(open), Value(other), Value(empty) }).get());
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(NavigationController::create(list), false));
    layout();
    // Selecting marks the conversation as the open one, and that is what protects row 0 of the
    // first section below.
    list->setSelectedChatConversation(open.get());
    TableView& rows = list->tableView();
    ASSERT_EQ(list->numberOfSections(rows), 2u);
    EXPECT_FALSE(list->canEditRowAtIndexPath(rows, { 0, 0 }));
    EXPECT_TRUE(list->canEditRowAtIndexPath(rows, { 0, 1 }));
    EXPECT_TRUE(list->canEditRowAtIndexPath(rows, { 1, 0 })) << "an empty conversation can be seen and deleted";
    // This was the only row of its section, so the section goes with it: two sections become one,
    // and three conversations become two.
    list->deleteData({ 1, 0 });
    EXPECT_EQ(list->numberOfSections(rows), 1u);
    EXPECT_EQ(list->list()->count(), 2u);
    // Read-only overrides the row's own state: the same row could be edited a few lines above.
    list->setReadOnly(true);
    EXPECT_FALSE(list->canEditRowAtIndexPath(rows, { 0, 1 }));
}

TEST_F(ChatHistory, OnAPhoneTheHistoryOpensFromTheButtonAndAPickReplacesTheConversation)
{
    // Thirty hours before 09:30 on 4 March is 03:30 on 3 March, so this one is listed under
    // Yesterday.
    auto older = endingHoursAgo("older", 30);
    auto& chat = show([&](KPChatConversationViewController& screen) {
        screen.setMaintainChatHistory(true);
        screen.setChatConversationHistory({ endingHoursAgo("latest", 1), older });
    });
    EXPECT_FALSE(chat.btnConversationHistory().isHidden());
    chat.showConversationHistory();
    drain();
    RefPtr<KPChatConversationListViewController> list;
    // The list may sit inside a container, so every presented controller is searched for it.
    // Holding it in a RefPtr keeps it alive through the pick, even if its screen closes.
    for (const auto& presented : presenter->presentedControllers()) {
        if (auto* found = screenIn<KPChatConversationListViewController>(*presented))
            list = RefPtr<KPChatConversationListViewController>(found);
    }
    ASSERT_TRUE(list);
    EXPECT_EQ(sections(*list), (std::vector<std::string> { "Today: latest", "Yesterday: older" }));
    auto path = list->indexPathForData(*older);
    ASSERT_TRUE(path);
    // Calls the table's selection method directly in place of a tap. The chat may switch later, so
    // the test waits and compares uids.
    list->willSelectRowAtIndexPath(list->tableView(), *path);
    ASSERT_TRUE(runUntil([&] { return chat.chatConversation()->uid() == older->uid(); }));

    // Keeping history is still switched on here; an empty history alone is enough to hide the
    // button.
    chat.setChatConversationHistory({});
    EXPECT_TRUE(chat.btnConversationHistory().isHidden()) << "no history, no button";
}

// The wide profile gives the split view room for both columns; the test relies on it not being
// collapsed.
class ChatSplit : public ChatScreenTest {
protected:
    const char* profile() const override { return "tablet-1024"; }
};

TEST_F(ChatSplit, OnATabletTheHistoryColumnFollowsTheChatAndHidesItsButton)
{
    auto latest = endingHoursAgo("latest", 1);
    auto older = endingHoursAgo("older", 50);
    auto split = make<KPChatViewController>();
    // The column and the chat are filled separately with the same conversations: the column
    // through setList, the chat through its own history below.
    split->chatConversationListViewController()->setList(Array::create({ Value(latest), Value(older) }).get());
    auto chat = split->chatConversationViewController();
    chat->setDelegate(delegate.get());
    chat->setMaintainChatHistory(true);
    chat->setChatConversationHistory({ latest, older });
    split->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(split, false));
    ASSERT_TRUE(runUntil([&] { return chat->hasAppeared(); }));
    layout();
    EXPECT_FALSE(split->isCollapsed());
    EXPECT_TRUE(chat->chatConversationHistoryHidden()) << "the column shows the history";
    EXPECT_TRUE(chat->btnConversationHistory().isHidden());
    auto list = split->chatConversationListViewController();
    // No conversation was set on the chat. It opened the first of its history by itself, and the
    // column selected the same one.
    EXPECT_EQ(chat->chatConversation()->uid(), latest->uid());
    EXPECT_EQ(list->selectedChatConversation()->uid(), latest->uid());

    // A pick in the column opens it beside; the list follows the chat's conversation.
    list->willSelectRowAtIndexPath(list->tableView(), *list->indexPathForData(*older));
    ASSERT_TRUE(runUntil([&] { return chat->chatConversation()->uid() == older->uid(); }));
    // The column's selection is waited for separately, because it may follow after the chat has
    // switched. It is checked for null first, since nothing may be selected in between.
    ASSERT_TRUE(runUntil([&] { return list->selectedChatConversation() && list->selectedChatConversation()->uid() == older->uid(); }));
    chat->setDelegate(nullptr);
}

TEST_F(ChatHistory, TheValuePresentersTitleAConversationByItsBestExchangeAndEditItInTheMessageTable)
{
    // This question is 134 characters long, so the title limit of 101 checked below can only hold
    // if the text is cut.
    auto question = said("What is the capital of France? Please answer in one word and with a lot of explanation "
                         "that goes on and on beyond a hundred characters");
    auto answer = said("Paris", "Bot");
    auto conversation = KPChatConversation::conversationWithMessages({ question, answer });
    // Type 32 stands for a conversation and type 31, used further down, for a message. The number
    // looked up here must match the one detected from the value.
    auto descriptor = KPDataDescriptor::obtainDataDescriptorForType(32);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(KPDataDescriptor::dataDescriptorTypeForData(Value(conversation)), 32);
    String title = descriptor->titleForData(Value(conversation));
    EXPECT_TRUE(title.startsWith("What is the capital of France?"));
    EXPECT_LE(title.length(), 101u);
    EXPECT_EQ(descriptor->subTitleForData(Value(conversation)), String("Paris"));
    EXPECT_EQ(descriptor->titleForData(Value(make<KPChatConversation>())), String("Empty Conversation"));
    RefPtr<Image> picture = UIImageExtended::imageWithColor(*Color::create(1, 0, 0, 1), { 2, 2 });
    // The only message is a picture without text, so the title has to come from somewhere other
    // than the message's text.
    auto pictured = KPChatConversation::conversationWithMessages({ KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImage(picture)) });
    EXPECT_FALSE(descriptor->titleForData(Value(pictured)).isEmpty()) << "a picture's description stands for its text";

    // A preview is read-only; an edit reports the table's conversation with its dirty flag.
    auto chatDescriptor = KPDataDescriptor::dataDescriptorWithDataType<KPDataDescriptor_ChatConversation>(32);
    auto recorder = make<EditRecorder>();
    chatDescriptor->setDelegate(recorder.get());
    chatDescriptor->previewData(Value(conversation), "chat", presenter->rootViewController().get());
    layout();
    auto* preview = screenIn<KPChatMessagesViewController>(*presenter->presentedControllers().back());
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->readOnly());
    bool closed = false;
    // Dismissal ends in a callback. The edits are checked only after it, so that a report made
    // while closing would be noticed.
    presenter->presentedControllers().back()->dismissViewController(false, [&] { closed = true; });
    ASSERT_TRUE(runUntil([&] { return closed; }));
    EXPECT_TRUE(recorder->edits.empty());

    // The index 3 has no meaning to the conversation; it is the caller's own value and must come
    // back unchanged in the report.
    chatDescriptor->editData(Value(conversation), 3, presenter->rootViewController().get());
    layout();
    auto* editor = screenIn<KPChatMessagesViewController>(*presenter->presentedControllers().back());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->readOnly());
    // Removes one of two messages, so the conversation reported on closing must hold one.
    editor->deleteMessage(*answer);
    closed = false;
    presenter->presentedControllers().back()->dismissViewController(false, [&] { closed = true; });
    // Waits for both the callback and the report, so the test does not depend on which comes
    // first.
    ASSERT_TRUE(runUntil([&] { return closed && !recorder->edits.empty(); }));
    EXPECT_EQ(recorder->edits[0].index, 3u);
    EXPECT_TRUE(recorder->edits[0].success);
    EXPECT_EQ(recorder->edits[0].data.as<KPChatConversation>()->count(), 1u);

    // A message: its text, then who wrote it and when.
    auto messageDescriptor = KPDataDescriptor::obtainDataDescriptorForType(31);
    EXPECT_EQ(KPDataDescriptor::dataDescriptorTypeForData(Value(answer)), 31);
    EXPECT_EQ(messageDescriptor->titleForData(Value(answer)), String("Paris"));
    // The subtitle begins with the contact's name. The question has no contact, so "Me" takes its
    // place.
    EXPECT_TRUE(messageDescriptor->subTitleForData(Value(answer)).startsWith("Bot, ")) << messageDescriptor->subTitleForData(Value(answer)).utf8();
    EXPECT_TRUE(messageDescriptor->subTitleForData(Value(question)).startsWith("Me, "));
    // A single message is previewed as plain text in a text screen, not in the message table that
    // conversations use.
    messageDescriptor->previewData(Value(answer), "message", presenter->rootViewController().get());
    drain();
    auto* text = screenIn<KPTextViewController>(*presenter->presentedControllers().back());
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->readOnly());
    EXPECT_EQ(text->text(), String("Paris"));
}
