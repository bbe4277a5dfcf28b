/*
 * Runs the chat's message table, its menus and swipes, and the strip of drafts, and checks the
 * results in the rows, the conversation, the pasteboard and the delegate's recorded lines. A test
 * opens the screen with show(), gives it messages, and lets pending work finish with drain(), or
 * with later() and layout() where scrolling is involved, before it reads the state. The free
 * helpers turn rows, menus and swipe actions into plain strings, so that one expectation compares
 * a whole list in order. Several tests build on their own earlier steps, so the order of the
 * statements matters.
 */
#include "ChatTestSupport.h"
#include "chat/KPChatMessageCell.h"
#include "chat/KPChatMessageCell_Text.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPDraftChatMessageCell.h"
#include "chat/KPDraftChatMessagesViewController.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "text/AttributedString.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/ContextMenuConfiguration.h"
#include "ui/ContextualAction.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/Pasteboard.h"
#include "ui/SwipeActionsConfiguration.h"
#include "ui/TableView.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPNamedValue.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The rows as the table shows them: each visible row's message text, in row order.
std::vector<std::string> shownRows(KPChatMessagesViewController& table)
{
    // The visible rows are asked for after a forced layout, so that changes just made to the
    // conversation are in the list.
    table.tableView().layoutIfNeeded();
    std::vector<std::string> rows;
    for (const auto& path : table.tableView().indexPathsForVisibleRows()) {
        // A row whose cell has another type, or has no message, becomes "?" instead of being
        // skipped, so the list keeps its length and a mismatch shows at the right place.
        auto* cell = dynamic_cast<KPChatMessageCell*>(table.tableView().cellForRowAtIndexPath(path).get());
        rows.push_back(cell && cell->message() ? cell->message()->message().utf8() : "?");
    }
    return rows;
}

// A menu's groups, each as its titles joined by "|", a submenu as "title{...}".
std::string describe(const Menu& menu)
{
    // A group without a title adds just its joined items, one with a title wraps them:
    // "Actions{One|Two} / Copy". Groups are opened one level deep, so a submenu inside a group
    // would appear by its title alone.
    std::string text;
    for (const auto& child : menu.children()) {
        // The separator depends on the text so far, not on the position, so an empty untitled
        // group at the start leaves no leading " / ".
        if (!text.empty())
            text += " / ";
        if (auto* group = dynamic_cast<const Menu*>(child.get())) {
            std::string inner;
            for (const auto& item : group->children())
                inner += (inner.empty() ? "" : "|") + item->title().utf8();
            text += group->title().isEmpty() ? inner : group->title().utf8() + "{" + inner + "}";
        } else {
            text += child->title().utf8();
        }
    }
    return text;
}

// A null configuration and one without actions both give an empty list, so an expectation built on
// this can't tell the two apart.
std::vector<std::string> titles(const RefPtr<SwipeActionsConfiguration>& configuration)
{
    std::vector<std::string> list;
    if (configuration) {
        for (const auto& action : configuration->actions())
            list.push_back(action->title().utf8());
    }
    return list;
}

// Searches depth first and returns the first action with exactly this title. A group is searched
// but its own title is never matched. Callers use the result at once without a null check, so the
// title must be in the menu they pass.
RefPtr<MenuAction> findAction(const Menu& menu, const char* title)
{
    for (const auto& child : menu.children()) {
        if (auto* group = dynamic_cast<const Menu*>(child.get())) {
            if (auto found = findAction(*group, title))
                return found;
        } else if (child->title() == title) {
            // A match that is not a MenuAction ends the search with null; later children are not
            // tried.
            return RefPtr<MenuAction>(dynamic_cast<MenuAction*>(child.get()));
        }
    }
    return nullptr;
}

} // namespace

// Adds to the common chat fixture a way to start with as many rows as a test needs, enough to
// scroll when the count is large.
class ChatTable : public ChatScreenTest {
protected:
    // The screen showing `count` lines, the person's and Bot's in turn, laid out at the end of them.
    RefPtr<KPChatMessagesViewController> showExchange(int count)
    {
        std::vector<RefPtr<KPChatMessage>> lines;
        for (int index = 0; index < count; ++index)
            lines.push_back(said(("line " + std::to_string(index)).c_str(), index % 2 ? "Bot" : ""));
        show().setChatConversation(KPChatConversation::conversationWithMessages(lines));
        // Time passes and a layout runs before the controller is returned, because callers check
        // the scroll position straight away.
        later(1);
        layout();
        return screen->messagesViewController();
    }
};

TEST_F(ChatTable, OneRowAMessageInConversationOrderThroughAddsUpdatesAndRemovals)
{
    auto& chat = show();
    auto conversation = KPChatConversation::conversationWithMessages({ said("A"), said("B", "Bot") });
    chat.setChatConversation(conversation);
    auto table = chat.messagesViewController();
    EXPECT_EQ(shownRows(*table), (std::vector<std::string> { "A", "B" }));
    // The message is held from here on, since it is cloned in the next step and removed by
    // reference later, whatever its row is by then.
    auto a = conversation->messageAtIndex(0);
    // A clone of A stands for A: two rows, and a removal of A takes both.
    conversation->addMessages({ said("C"), RefPtr<KPChatMessage>(static_cast<KPChatMessage*>(a->clone().get())), said("D", "Bot") });
    EXPECT_EQ(shownRows(*table), (std::vector<std::string> { "A", "B", "C", "A", "D" }));
    // The update replaces the message at index 1 in place: the number of rows and their order stay
    // as they were.
    conversation->updateMessage(said("B2", "Bot"), 1);
    EXPECT_EQ(shownRows(*table), (std::vector<std::string> { "A", "B2", "C", "A", "D" }));
    // A message that isn't in the conversation is ignored. From A, B2, C, A, D both rows standing
    // for A go and three are left.
    conversation->removeMessages({ a, said("never there") });
    EXPECT_EQ(shownRows(*table), (std::vector<std::string> { "B2", "C", "D" }));
    EXPECT_EQ(table->tableView().numberOfRowsInSection(0), 3u);
    // This addition goes through the screen, the earlier ones went straight to the conversation;
    // the table has to follow both ways.
    chat.addMessages({ said("E") });
    drain();
    EXPECT_EQ(shownRows(*table), (std::vector<std::string> { "B2", "C", "D", "E" }));
    EXPECT_TRUE(table->dirty());
}

TEST_F(ChatTable, RepliesArriveUnreadWhileThePersonReadsHigherUpAndAreReadOnceShown)
{
    // Forty lines make the table longer than its view, without which there would be no place above
    // the end to scroll to.
    auto table = showExchange(40);
    auto& chat = *screen;
    EXPECT_TRUE(table->scrolledToBottom());
    EXPECT_TRUE(chat.scrollToUnreadMessagesButtonHidden());

    // Scrolling to the top is what turns the next message into an unread one: the reader is away
    // from the end, and the button leading back to it appears.
    table->tableView().setContentOffset({ 0, 0 }, false);
    later(1);
    layout();
    EXPECT_FALSE(table->scrolledToBottom());
    EXPECT_FALSE(chat.scrollToUnreadMessagesButtonHidden());

    auto reply = said("news", "Bot");
    // The flag is set before the message is added, so the table can count it on arrival.
    reply->setUnread(true);
    chat.addMessages({ reply });
    later(1);
    layout();
    EXPECT_EQ(table->unreadMessagesCount(), 1);
    EXPECT_TRUE(chat.hasUnreadMessages());
    EXPECT_FALSE(table->scrolledToBottom()) << "a contact's message does not pull the reader down";

    // Showing the message clears three things together: its own flag, the table's count and the
    // screen's hasUnreadMessages().
    table->scrollToFirstUnreadMessage();
    later(1);
    layout();
    EXPECT_FALSE(reply->unread());
    EXPECT_EQ(table->unreadMessagesCount(), 0);
    EXPECT_FALSE(chat.hasUnreadMessages());

    // The person's own message always brings the end into view.
    table->tableView().setContentOffset({ 0, 0 }, false);
    later(1);
    layout();
    chat.setMessageText("mine");
    chat.send();
    later(1);
    layout();
    // The wait after the layout gives the scrolling time to settle before scrolledToBottom() is
    // read.
    later(1);
    EXPECT_TRUE(table->scrolledToBottom());
}

TEST_F(ChatTable, SelectionModeHandsOnlyTheChosenMessages)
{
    auto& chat = show();
    // Messages without a contact are the person's own. Two different contacts are used so that
    // "any contact" has to pick up both Bot and Ann and leave out q1 and q2.
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ said("q1"), said("a1", "Bot"), said("q2"), said("a2", "Ann") }));
    auto table = chat.messagesViewController();
    table->selectMessagesForAnyContact();
    EXPECT_TRUE(table->selectionMode());
    EXPECT_EQ(textsOf(*chat.selectedChatConversation()), (std::vector<std::string> { "a1", "a2" }));
    // The selection is emptied first, so the next result shows what choosing by contact picks and
    // nothing left from before. The empty name stands for the person.
    table->selectNoneMessages();
    table->selectMessagesForContact("");
    EXPECT_EQ(textsOf(*chat.selectedChatConversation()), (std::vector<std::string> { "q1", "q2" }));
    // The return value is the state after the toggle: q1 was chosen and is now out (false), a2 was
    // not and is now in (true). The result keeps conversation order, not the order of choosing.
    EXPECT_FALSE(table->toggleSelectedMessage(*chat.chatConversation()->messageAtIndex(0)));
    EXPECT_TRUE(table->toggleSelectedMessage(*chat.chatConversation()->messageAtIndex(3)));
    EXPECT_EQ(textsOf(*chat.selectedChatConversation()), (std::vector<std::string> { "q2", "a2" }));
    // A message from outside the conversation can't be chosen: the answer is false, and the turn
    // sent below doesn't contain it.
    EXPECT_FALSE(table->toggleSelectedMessage(*said("elsewhere")));
    // A turn in selection mode hands the chosen messages.
    chat.setMessageText("about these");
    chat.send();
    EXPECT_EQ(textsOf(*delegate->handed), (std::vector<std::string> { "q2", "a2", "about these" }));
    // Leaving selection mode drops the choice, and selectedChatConversation() then gives the whole
    // conversation: the four messages from the start and the one just sent.
    table->setSelectionMode(false);
    EXPECT_TRUE(table->selectedMessages().empty());
    EXPECT_EQ(chat.selectedChatConversation()->count(), 5u) << "all of it outside selection mode";
}

TEST_F(ChatTable, ALongMessageIsCutToTheLimitUntilExpanded)
{
    // With a limit of 20, the 80 characters are shown as the first 20 followed by "...", so the
    // shown text is 23 characters long.
    std::string longText(80, 'x');
    auto message = said(longText.c_str(), "Bot");
    auto& chat = show([](KPChatConversationViewController& screen) { screen.setMessageBubbleSizeLimit(20); });
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ message, said("short", "Bot") }));
    drain();
    auto table = chat.messagesViewController();
    // The cell is looked up anew on each call, because expanding may give the row another cell.
    // The result is null if the row has none, hence the ASSERT before the first use.
    auto cellAt = [&](size_t row) { return dynamic_cast<KPChatMessageCell*>(table->tableView().cellForRowAtIndexPath({ 0, row }).get()); };
    ASSERT_TRUE(cellAt(0));
    EXPECT_EQ(cellAt(0)->messageView().attributedText()->string(), String(std::string(20, 'x') + "..."));
    EXPECT_FALSE(cellAt(0)->btnExpandIncoming().isHidden());
    EXPECT_TRUE(cellAt(1)->btnExpandIncoming().isHidden()) << "a short message has nothing to expand";
    // The height is taken while the message is still cut; the last check compares it with the
    // height of the expanded one.
    double cut = table->heightForMessage(*message);
    cellAt(0)->doExpand();
    drain();
    EXPECT_TRUE(table->isExpandedMessage(*message));
    EXPECT_EQ(cellAt(0)->messageView().attributedText()->string(), String(longText));
    EXPECT_GT(table->heightForMessage(*message), cut);
}

TEST_F(ChatTable, MenusOfferWhatSuitsTheMessageAndItsTable)
{
    auto& chat = show([](KPChatConversationViewController& screen) {
        // The part in angle brackets doesn't appear in the menu: "Shorter <short>" is offered as
        // "Shorter". The second text is what gets sent, with $(message) replaced by the message's
        // text.
        screen.setContextMessageCommandList(Array::create({ Value(KPNamedValue::valueWithName("Shorter <short>", "Shorter: $(message)")),
            Value(KPNamedValue::valueWithName("Translate <tr>", "Translate: $(message)")) }));
        screen.setFavoritePrompts(Array::create({ Value("q1") }).get());
    });
    // Adding a variant also makes it the current one, so this message starts out showing "a2".
    // That is why its menu offers Previous Variant and no next one.
    auto variants = said("a1", "Bot");
    variants->addMessage("a2");
    auto typing = said("", "Bot");
    typing->setTyping(true);
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ said("q1"), variants, said("q2"), typing }));
    auto table = chat.messagesViewController();
    // "none" means that the row gives no configuration, "empty" that its configuration makes no
    // menu, so a failed check tells which of the two happened.
    auto menuAt = [&](size_t row) -> std::string {
        auto configuration = table->contextMenuConfigurationForRowAtIndexPath(table->tableView(), { 0, row }, {});
        if (!configuration)
            return "none";
        auto menu = configuration->makeMenu();
        return menu ? describe(*menu) : "empty";
    };
    // The person's own messages: no commands, nothing to regenerate, the favourites.
    EXPECT_EQ(menuAt(0), "Speak|Share|Like|Remove from Favorites|Copy / Delete");
    // With two commands they stand directly in the menu; with four, as the next test shows, they
    // move into a submenu.
    EXPECT_EQ(menuAt(1), "Shorter|Translate / Previous Variant|Regenerate|Resend / Speak|Share|Like|Copy / Delete");
    EXPECT_EQ(menuAt(2), "Speak|Share|Like|Add to Favorites|Copy / Delete");
    EXPECT_EQ(menuAt(3), "none") << "a typing indicator has no menu";

    // Read-only takes away what would change the conversation or the message: variants,
    // Regenerate, Resend, Like and Delete. The commands, Speak, Share and Copy stay.
    table->setReadOnly(true);
    EXPECT_EQ(menuAt(1), "Shorter|Translate / Speak|Share|Copy");
    table->setReadOnly(false);

    // Copy puts the message's text on the pasteboard; Like marks it.
    auto configuration = table->contextMenuConfigurationForRowAtIndexPath(table->tableView(), { 0, 1 }, {});
    findAction(*configuration->makeMenu(), "Copy")->perform();
    EXPECT_EQ(Pasteboard::generalPasteboard()->string(), String("a2"));
    findAction(*configuration->makeMenu(), "Like")->perform();
    drain();
    EXPECT_TRUE(variants->liked());
    // Stepping back has to come before the command below: $(message) takes the variant shown, so
    // "Shorter" sends "Shorter: a1" and not "Shorter: a2".
    findAction(*configuration->makeMenu(), "Previous Variant")->perform();
    drain();
    EXPECT_EQ(variants->message(), String("a1"));
    // A context command regenerates the message with its instructions.
    findAction(*configuration->makeMenu(), "Shorter")->perform();
    drain();
    EXPECT_EQ(delegate->lines.back(), "send Shorter: a1 [2]");
}

TEST_F(ChatTable, CopyTakesTheTextAndThePictureFavouritesChangeTheSharedListAndManyCommandsGoInASubmenu)
{
    auto& chat = show([](KPChatConversationViewController& screen) {
        auto commands = Array::create();
        for (const char* name : { "One <1>", "Two <2>", "Three <3>", "Four <4>" })
            commands->append(Value(KPNamedValue::valueWithName(name, "")));
        screen.setContextMessageCommandList(commands);
        // "twice" is in the list two times on purpose, to show that one removal takes out both
        // entries.
        screen.setFavoritePrompts(Array::create({ Value("keep"), Value("twice"), Value("other"), Value("twice") }).get());
    });
    auto jpeg = ImageCodec::encode(*Image::create(Bitmap::create(4, 3), 1), ImageFormat::JPEG, 0.9);
    auto pictureOnly = KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImageData(jpeg, "public.jpeg", 0));
    // The contact makes this an answer, so its menu has the commands, Regenerate and Resend. The
    // captioned picture gets no contact and counts as the person's own.
    pictureOnly->setContact("Bot");
    auto captioned = KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImageData(jpeg, "public.jpeg", 0));
    captioned->setMessage("caption");
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ said("twice"), pictureOnly, captioned, said("new prompt") }));
    auto table = chat.messagesViewController();
    auto menuAt = [&](size_t row) { return table->contextMenuConfigurationForRowAtIndexPath(table->tableView(), { 0, row }, {})->makeMenu(); };
    EXPECT_EQ(describe(*menuAt(1)), "Actions{One|Two|Three|Four} / Regenerate|Resend / Share|Like|Copy / Delete")
        << "four commands or more go into a submenu; a picture has nothing to speak";

    // Expected pasteboard types for each kind of message: a picture alone, a caption followed by
    // its picture, and text alone.
    struct Copied {
        size_t row;
        std::vector<std::string> types;
    } copies[] = {
        { 1, { "public.jpeg" } },
        { 2, { "public.utf8-plain-text", "public.jpeg" } },
        { 0, { "public.utf8-plain-text" } },
    };
    for (const auto& copy : copies) {
        // Known text goes on the pasteboard first. Copying the bare picture must leave no text
        // type behind, so Copy is shown to replace the contents and not add to them.
        Pasteboard::generalPasteboard()->setString("before");
        findAction(*menuAt(copy.row), "Copy")->perform();
        std::vector<std::string> types;
        // The types are gathered across items, so it makes no difference whether caption and
        // picture share one item or have one each.
        for (const auto& item : Pasteboard::generalPasteboard()->items()) {
            for (const auto& [type, data] : *item)
                types.push_back(type.string().utf8());
        }
        EXPECT_EQ(types, copy.types) << copy.row;
        // Runs for the two rows with a picture; the row with text alone has no such data and skips
        // the check.
        if (RefPtr<Data> copied = Pasteboard::generalPasteboard()->dataForType("public.jpeg"))
            EXPECT_EQ(copied->length(), jpeg->length()) << "the picture's own bytes";
    }

    // The favourites are the screen's own list, changed in place.
    const Array* favourites = chat.favoritePrompts().get();
    // The pointer is kept to show at the end that the same list object is still in use, so a menu
    // action must change the list and not put a new one in its place.
    ASSERT_TRUE(favourites);
    findAction(*menuAt(0), "Remove from Favorites")->perform();
    EXPECT_EQ(favourites->count(), 2u) << "every entry of the text goes";
    findAction(*menuAt(3), "Add to Favorites")->perform();
    // The two entries left, "keep" and "other", are joined by the new prompt, which goes in at the
    // front.
    ASSERT_EQ(favourites->count(), 3u);
    EXPECT_EQ(favourites->at(0), Value("new prompt"));
    EXPECT_EQ(chat.favoritePrompts().get(), favourites);
    EXPECT_FALSE(table->dirty()) << "favourites change no message";
}

TEST_F(ChatTable, SwipesOfferTheQuickActions)
{
    auto& chat = show();
    auto answer = said("a1", "Bot");
    // Adding "a2" moves the message on to it, so the index is set back to 0. With "a1" shown there
    // is a later variant, and the swipe can offer Next.
    answer->addMessage("a2");
    answer->setMessageIndex(0);
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ said("q1"), answer, said("bye", "Bot") }));
    auto table = chat.messagesViewController();
    TableView& rows = table->tableView();
    // The person's row offers Resend and an answer Regenerate, with Next in front when a later
    // variant exists. On the trailing side Delete has to be first, because a full swipe performs
    // the first action.
    struct Case {
        size_t row;
        std::vector<std::string> leading;
        std::vector<std::string> trailing;
    } cases[] = {
        { 0, { "Resend" }, { "Delete", "Copy", "Like", "Share" } },
        { 1, { "Next", "Regenerate" }, { "Delete", "Copy", "Like", "Share" } },
        { 2, { "Regenerate" }, { "Delete", "Copy", "Like", "Share" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(table->leadingSwipeActionsConfigurationForRowAtIndexPath(rows, { 0, c.row })), c.leading) << c.row;
        EXPECT_EQ(titles(table->trailingSwipeActionsConfigurationForRowAtIndexPath(rows, { 0, c.row })), c.trailing) << c.row;
    }
    EXPECT_FALSE(table->leadingSwipeActionsConfigurationForRowAtIndexPath(rows, { 0, 0 })->performsFirstActionWithFullSwipe());
    table->setReadOnly(true);
    EXPECT_TRUE(titles(table->leadingSwipeActionsConfigurationForRowAtIndexPath(rows, { 0, 1 })).empty());
    EXPECT_EQ(titles(table->trailingSwipeActionsConfigurationForRowAtIndexPath(rows, { 0, 1 })), (std::vector<std::string> { "Copy", "Share" }));
    table->setReadOnly(false);

    // Next shows the next variant; a full trailing swipe deletes.
    ASSERT_TRUE(rows.performLeadingSwipeAction({ 0, 1 }, 0));
    drain();
    EXPECT_EQ(answer->message(), String("a2"));
    ASSERT_TRUE(rows.performFullSwipe({ 0, 2 }, false));
    drain();
    EXPECT_EQ(textsOf(*chat.chatConversation()), (std::vector<std::string> { "q1", "a2" }));
    // Resend puts the question back in the field and takes away what followed it.
    ASSERT_TRUE(rows.performLeadingSwipeAction({ 0, 0 }, 0));
    drain();
    EXPECT_EQ(chat.messageText(), String("q1"));
    // The question itself goes too: its text is now in the field, and of q1 and a2 nothing is left
    // in the conversation.
    EXPECT_TRUE(chat.chatConversation()->isEmpty());
}

TEST_F(ChatTable, TheDraftsStripShowsEachDraftAndGivesItBackOrTakesItOut)
{
    auto& chat = show();
    for (const char* text : { "first draft", "second draft" }) {
        auto draft = said(text);
        // Both flags are set before the message is handed to the screen, and the two messages then
        // turn up as tiles in the strip.
        draft->setDraft(true);
        draft->setDrafts(true);
        chat.addMessage(draft);
    }
    drain();
    auto strip = chat.draftMessagesViewController();
    CollectionView& tiles = strip->collectionView();
    tiles.layoutIfNeeded();
    ASSERT_EQ(tiles.numberOfItemsInSection(0), 2u);
    EXPECT_EQ(strip->sizeForItemAtIndexPath(tiles, tiles.collectionViewLayout(), { 0, 0 }), (std::optional<Size>(Size { 100, 100 })));
    auto* tile = dynamic_cast<KPDraftChatMessageCell*>(tiles.cellForItemAtIndexPath({ 0, 1 }).get());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->message()->message(), String("second draft"));

    // A tap gives a text draft back to the field; the remove button takes one out.
    chat.setMessageText("typed");
    // The draft is added on a new line after what was already typed, so nothing in the field is
    // lost, and it leaves the strip.
    strip->didSelectItemAtIndexPath(tiles, { 0, 1 });
    drain();
    EXPECT_EQ(chat.messageText(), String("typed\nsecond draft"));
    EXPECT_EQ(textsOf(*chat.draftChatConversation()), std::vector<std::string> { "first draft" });
    tiles.layoutIfNeeded();
    // The tile is fetched again because the strip has changed: the earlier pointer holds no
    // reference, and the one draft left is now item 0.
    auto* remaining = dynamic_cast<KPDraftChatMessageCell*>(tiles.cellForItemAtIndexPath({ 0, 0 }).get());
    ASSERT_TRUE(remaining);
    // The event is sent as a press would send it, so the button's connection to the removal is
    // tested as well.
    remaining->btnRemove().sendActionsForControlEvents(ControlEvent::TouchUpInside);
    drain();
    EXPECT_TRUE(chat.draftChatConversation()->isEmpty());
    EXPECT_EQ(tiles.numberOfItemsInSection(0), 0u);
    EXPECT_EQ(chat.draftsViewHeight(), 0);
}

TEST_F(ChatTable, TheEndCountsUpToEightPointsAboveItAndTypingFramesGoRound)
{
    auto table = showExchange(30);
    auto& chat = *screen;
    double bottom = table->verticalOffsetForBottom();
    // The cases go up to 100 points above the end, so the table must scroll further than that or
    // the offset would fall below zero.
    ASSERT_GT(bottom, 100);
    struct Case {
        double above;
        // The last case returns to the end after two positions away from it, to show that the
        // state also turns back to true.
        bool atBottom;
    } cases[] = { { 0, true }, { 8, true }, { 9, false }, { 100, false }, { 0, true } };
    for (const auto& c : cases) {
        table->tableView().setContentOffset({ 0, bottom - c.above }, false);
        // isAtBottom() answers for the offset just set, while scrolledToBottom() is checked after
        // a short wait, once the scrolling has settled.
        EXPECT_EQ(table->isAtBottom(), c.atBottom) << c.above;
        later(0.3);
        EXPECT_EQ(table->scrolledToBottom(), c.atBottom) << c.above << " once the scrolling has settled";
    }

    auto typing = said("", "Bot");
    typing->setTyping(true);
    chat.addMessages({ typing });
    ASSERT_TRUE(table->typingTimerRunning());
    std::vector<std::string> frames;
    // Each frame is read before the wait, half a second apart. The fourth equals the first, so
    // three frames repeat; with three readings the return to the start would go untested.
    for (int tick = 0; tick < 4; ++tick) {
        frames.push_back(table->typingIndicator().utf8());
        later(0.5);
    }
    EXPECT_EQ(frames, (std::vector<std::string> { "\xE2\x96\xA0 \xE2\x96\xA1 \xE2\x96\xA1", "\xE2\x96\xA1 \xE2\x96\xA0 \xE2\x96\xA1",
                          "\xE2\x96\xA1 \xE2\x96\xA1 \xE2\x96\xA0", "\xE2\x96\xA0 \xE2\x96\xA1 \xE2\x96\xA1" }));
}
