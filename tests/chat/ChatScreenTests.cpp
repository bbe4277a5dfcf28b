/*
 * Drives the complete chat screen through its public methods and checks what the person would see
 * and what the delegate was asked to do. The fixture's show() puts up a screen, optionally set up
 * by a callback, and a recording delegate writes its calls as lines such as "send two [2]", where
 * the number matches the messages in the conversation handed over. Turns are queued, and layout,
 * alerts and loading finish later, so the tests call drain(), later() or runUntil() before reading
 * results. A test that needs a second screen calls close() first, and replaces the delegate when
 * it wants an empty log or other abilities.
 */
#include "ChatTestSupport.h"
#include "chat/KPChatMessagesViewController.h"
#include "chat/KPDraftChatMessagesViewController.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "photos/PhotoLibrary.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "ui/ItemProvider.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/ProgressView.h"
#include "ui/TextView.h"
#include "ui/Toolbar.h"
#include "ui/TooltipView.h"
#include "ui/Window.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPChooserView.h"
#include <filesystem>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;
namespace fs = std::filesystem;

using ChatScreen = ChatScreenTest;

TEST_F(ChatScreen, TurnsNeverOverlapAndAFinishThatCameLateEndsNothing)
{
    // With held turns the delegate leaves a turn open until the test finishes it, which keeps the
    // first one running while the second is queued.
    delegate->holdTurns = true;
    auto& chat = show();
    chat.setMessageText("one");
    chat.send();
    chat.setMessageText("two");
    chat.send();
    EXPECT_EQ(textsOf(*chat.chatConversation()), (std::vector<std::string> { "one", "two" }));
    EXPECT_EQ(delegate->lines, std::vector<std::string> { "send one [1]" }) << "the second waits for the first";
    // Holding a reference keeps the first activity available after the queue has moved on, so that
    // it can be finished a second time below.
    RefPtr<KPActivity> first = chat.currentActivity();
    chat.finishLastActivity();
    EXPECT_EQ(delegate->lines.back(), "send two [2]");
    // The first turn's finish, repeated, does not end the second.
    chat.finishActivity(*first);
    // One activity is left, the turn for "two". If a finish simply ended the front of the queue,
    // the repeated one would have emptied it.
    EXPECT_EQ(chat.activityQueue().count(), 1u);
    chat.finishLastActivity();
    EXPECT_EQ(chat.activityQueue().count(), 0u);
    EXPECT_TRUE(delegate->handed->containsMessage(*chat.chatConversation()->messageAtIndex(1)));
}

TEST_F(ChatScreen, TheTypedTextGoesBeforeEachDraftAndADraftAloneFillsTheField)
{
    auto& chat = show();
    // A plain draft with an empty field becomes the field's text; drafts of their own go to the strip.
    auto plain = said("typed for me");
    plain->setDraft(true);
    chat.addMessage(plain);
    EXPECT_EQ(chat.messageText(), String("typed for me"));
    EXPECT_TRUE(chat.draftChatConversation()->isEmpty());
    for (const char* text : { "doc A", "doc B" }) {
        auto draft = said(text);
        draft->setDraft(true);
        // Set after setDraft(), which clears this flag. Having both flags on is what sends the
        // message to the strip even though the field already holds text; the plain draft above has
        // the first flag alone.
        draft->setDrafts(true);
        chat.addMessage(draft);
    }
    EXPECT_EQ(chat.draftChatConversation()->count(), 2u);
    // The strip's height follows in a later turn of the main loop, so reading it straight after
    // adding the drafts could still give 0.
    drain();
    EXPECT_GT(chat.draftsViewHeight(), 0) << "the strip shows";
    chat.setMessageText("Summarize");
    EXPECT_TRUE(chat.canSend());
    chat.send();
    // One Send with two drafts makes two messages, each with the typed text, a blank line and the
    // draft's text. They lose their draft flag on the way, and each gets a turn of its own, so the
    // second is handed over with two messages in the conversation.
    EXPECT_EQ(textsOf(*chat.chatConversation()), (std::vector<std::string> { "Summarize\n\ndoc A", "Summarize\n\ndoc B" }));
    EXPECT_FALSE(chat.chatConversation()->messageAtIndex(0)->draft());
    EXPECT_TRUE(chat.draftChatConversation()->isEmpty());
    EXPECT_TRUE(chat.messageText().isEmpty());
    drain();
    EXPECT_EQ(chat.draftsViewHeight(), 0);
    EXPECT_EQ(delegate->lines, (std::vector<std::string> { "send Summarize\n\ndoc A [1]", "send Summarize\n\ndoc B [2]" }));
    // Text and drafts are both used up, so nothing is left to send.
    EXPECT_FALSE(chat.canSend());
}

TEST_F(ChatScreen, TheRefreshTimerAsksAfterItsIntervalAndAgainAfterEachRefresh)
{
    auto& chat = show([](KPChatConversationViewController& screen) { screen.setRefreshTimeInterval(10); });
    EXPECT_TRUE(chat.refreshTimerRunning());
    // Half a second short of the interval of 10. The next step brings the total to 10.5, just past
    // the first due time.
    later(9.5);
    EXPECT_TRUE(delegate->lines.empty());
    later(1);
    EXPECT_EQ(delegate->lines, std::vector<std::string> { "refresh [0]" });
    // The interval starts again after a refresh: with the first one between 10 and 10.5 seconds,
    // the next falls due by 20.5 and the clock now stands at 21. A third would not be due before
    // 30.
    later(10.5);
    EXPECT_EQ(delegate->lines.size(), 2u);

    // Without a refresh the screen never asks.
    close();
    delegate = make<RecordingChatDelegate>();
    // The new delegate and its missing method are set up before show(), because the screen decides
    // while it is being shown whether to start the timer. An explicit refresh() is ignored as
    // well.
    delegate->withoutMethods.insert(KPChatConversationViewControllerDelegate::Method::RefreshChatConversation);
    auto& other = show();
    EXPECT_FALSE(other.refreshTimerRunning());
    other.refresh();
    later(30);
    EXPECT_TRUE(delegate->lines.empty());
}

TEST_F(ChatScreen, AChosenPromptSelectsItsPlaceholderOrItsCursorMark)
{
    auto& chat = show();
    struct Case {
        const char* prompt;
        const char* text;
        // Location and length of the expected selection. "Translate " is 10 characters long and
        // "<text>" is 6, hence { 10, 6 }. The mark "<|>" is taken out of the text and leaves a
        // caret, so its length is 0 and its location 15, the length of "Put the cursor ". Without
        // a placeholder the caret goes to the end, for example 8 for "no marks".
        TextRange selection;
    } cases[] = {
        { "Translate <text> to French", "Translate <text> to French", { 10, 6 } },
        { "Put the cursor <|>here", "Put the cursor here", { 15, 0 } },
        // A ">" before the first "<" names no placeholder: nothing is selected.
        { "a > b < c", "a > b < c", { 9, 0 } },
        { "no marks", "no marks", { 8, 0 } },
    };
    for (const auto& c : cases) {
        // Starts each case from an empty field, so that the text compared comes from this prompt
        // and not from the one before it.
        chat.setMessageText(String());
        chat.applyPrompt(c.prompt);
        EXPECT_EQ(chat.messageText(), String(c.text)) << c.prompt;
        EXPECT_EQ(chat.edtMessage().selectedRange(), c.selection) << c.prompt;
    }
    EXPECT_TRUE(delegate->lines.empty());

    // With prompts sent on choosing (a setting the action keeps), one without a placeholder goes at once.
    delegate->variables["f:autoSendChosenPrompts"] = Value(1);
    EXPECT_TRUE(chat.autoSendChosenPrompts());
    chat.setMessageText(String());
    chat.applyPrompt("Tell me a joke");
    EXPECT_EQ(delegate->lines, std::vector<std::string> { "send Tell me a joke [1]" });
    // The setting is still on here. Had the prompt been sent, the field would be empty instead of
    // holding the text with its placeholder.
    chat.applyPrompt("Explain <topic>");
    EXPECT_EQ(chat.messageText(), String("Explain <topic>")) << "a placeholder still waits to be filled";
}

TEST_F(ChatScreen, ThePromptListOffersFavouritesThenLikedThenEarlierQuestionsFilteredByTheTypedWords)
{
    // The liked question sits in the second conversation, yet it is expected ahead of "Plan my
    // trip to Rome" from the first: a like outranks the order of the history. That other question
    // occurs in both conversations and is offered once.
    auto liked = said("What is the weather like");
    liked->setLiked(true);
    std::vector<RefPtr<KPChatConversation>> history {
        KPChatConversation::conversationWithMessages({ said("Plan my trip to Rome"), said("Sure", "Bot"), said("single") }),
        KPChatConversation::conversationWithMessages({ liked, said("Sunny", "Bot"), said("Plan my trip to Rome") }),
    };
    auto& chat = show([&](KPChatConversationViewController& screen) {
        screen.setChatConversationHistory(history);
        screen.setFavoritePrompts(Array::create({ Value("Summarize"), Value("Fix <code>") }).get());
    });
    EXPECT_EQ(chat.prompts(), (std::vector<String> { "Summarize", "Fix <code>", "What is the weather like", "Plan my trip to Rome" }))
        << "one-word prompts only as favourites, each prompt once";
    // The typed text is split at the comma and the space, and one matching word is enough,
    // whatever its case: "trip" finds the question about Rome and "CODE" finds "Fix <code>".
    // Requiring both words would leave an empty list.
    chat.setMessageText("trip, CODE");
    EXPECT_EQ(chat.prompts(), (std::vector<String> { "Fix <code>", "Plan my trip to Rome" }));

    // A new favourite goes to the front. The delegate hears the size of the list after each
    // change: two favourites become 3, and removing one makes 2 again.
    chat.addPromptToFavorites("Plan my trip to Rome");
    EXPECT_EQ(chat.favoritePrompts()->at(0), Value("Plan my trip to Rome"));
    chat.removePromptFromFavorites("Summarize");
    EXPECT_EQ(chat.favoritePrompts()->count(), 2u);
    EXPECT_EQ(delegate->lines, (std::vector<std::string> { "prompts 3", "prompts 2" }));
}

TEST_F(ChatScreen, WithoutACommandWorkflowOnlyAskedForCommandsComplainAndTheGaugeStaysSilent)
{
    auto& chat = show([](KPChatConversationViewController& screen) {
        screen.setCanPerformCommands(false);
        screen.setShowLimitProgress(true);
    });
    chat.setMessageText("hello");
    chat.send();
    chat.addMessages({ said("reply", "Bot") });
    // These commands are performed by the screen on its own or by a tap, so a missing command
    // workflow is no error for them. A command the person asks for by name, such as "summarize"
    // below, does raise an alert.
    for (const char* silent : { "calculateLimitProgress", "showLimitProgressExplanation", "messageTap", "messageDoubleTap" })
        chat.performCommand(silent);
    // An alert may come up in a later turn of the main loop; without this the check for none could
    // pass too early.
    drain();
    EXPECT_TRUE(presenter->presentedAlerts().empty());
    chat.performCommand("summarize");
    drain();
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->message(), String("Unable to perform command: no Command Workflow"));
    // Reads the whole log rather than its end, since the line for the sent message may stand in
    // it. Neither the silent commands nor the refused one may have reached the delegate.
    EXPECT_EQ(std::count_if(delegate->lines.begin(), delegate->lines.end(), [](const std::string& line) { return line.starts_with("command"); }), 0);
}

TEST_F(ChatScreen, CommandResultsReachTheirPlaces)
{
    // A command answers with a conversation, even when it has just one value to give: here there
    // are no messages and the gauge's value travels in the custom data. The results are stored
    // under the command's name, which the recording delegate looks up when the command runs.
    auto progress = KPChatConversation::conversationWithMessages({});
    progress->customData()->set(Value("limitProgress"), Value(0.25));
    delegate->commandResults["calculateLimitProgress"] = progress;
    auto draft = said("from the command");
    // Just the draft flag is set, not drafts, so with an empty field the text goes into the field
    // and not into the strip.
    draft->setDraft(true);
    delegate->commandResults["photo"] = KPChatConversation::conversationWithMessages({ draft });
    auto replaced = KPChatConversation::conversationWithMessages({ said("fresh") });
    replaced->setDraftMessage("continue here");
    replaced->customData()->set(Value("mode"), Value("menu"));
    delegate->commandResults["restart"] = replaced;
    auto& chat = show([](KPChatConversationViewController& screen) {
        screen.setCanPerformCommands(true);
        screen.setShowLimitProgress(true);
        // The entry shows a title with the command's name in angle brackets: "Photo <photo>"
        // stands for the command "photo", the name its result is stored under.
        screen.setAddMessageCommandList(Array::create({ Value(KPNamedValue::valueWithName("Photo <photo>", "")) }));
        screen.setMenuCommandList(Array::create({ Value(KPNamedValue::valueWithName("Restart <restart>", "")) }));
    });
    chat.performCommand("calculateLimitProgress");
    EXPECT_FLOAT_EQ(chat.limitProgress(), 0.25f);
    EXPECT_EQ(chat.chatConversation()->customData()->get(Value("limitProgress")), Value(0.25));

    chat.performAddMessageCommand("photo");
    EXPECT_EQ(chat.messageText(), String("from the command"));

    // Empties the field left over from the previous command, so the text expected next must come
    // from the draft message of the conversation that "restart" returns.
    chat.setMessageText(String());
    chat.performMenuCommand("restart");
    // Compared by uid and not by object: what matters is that the screen now shows that
    // conversation, along with its draft message and custom data.
    EXPECT_EQ(chat.chatConversation()->uid(), replaced->uid());
    EXPECT_EQ(chat.messageText(), String("continue here"));
    EXPECT_EQ(chat.chatConversation()->customData()->get(Value("mode")), Value("menu"));
}

TEST_F(ChatScreen, StartupOpensTheLatestConversationOrANewOneBeforeTheStartCommands)
{
    // The history runs from newest to oldest, so the first entry is the one that opens.
    auto latest = KPChatConversation::conversationWithMessages({ said("latest") });
    auto& chat = show([&](KPChatConversationViewController& screen) {
        screen.setCanPerformCommands(true);
        screen.setChatConversationHistory({ latest, KPChatConversation::conversationWithMessages({ said("older") }) });
        screen.setStartupCommandsList({ "greet", "", "status" });
    });
    EXPECT_EQ(chat.chatConversation()->uid(), latest->uid());
    EXPECT_NE(chat.chatConversation().get(), latest.get()) << "a clone is shown";
    // The empty entry in the list of start commands is skipped. The other two run in order, each
    // handed the conversation just opened with its one message, so the conversation has to be in
    // place before they start.
    EXPECT_EQ(delegate->lines, (std::vector<std::string> { "command greet [1]", "command status [1]" }));

    // Without history, and always when asked for, a new conversation comes first; the other start
    // commands wait for its turn to end.
    close();
    delegate = make<RecordingChatDelegate>();
    delegate->holdTurns = true;
    auto& fresh = show([](KPChatConversationViewController& screen) {
        screen.setCanPerformCommands(true);
        screen.setStartupCommandsList({ "greet", "newConversation" });
    });
    // "greet" stands before "newConversation" in the list but is put off: had it run first, its
    // work would belong to a conversation about to be replaced. The turn is held, so the postponed
    // list can be looked at while it waits.
    EXPECT_EQ(delegate->lines, std::vector<std::string> { "command newConversation [0]" });
    EXPECT_EQ(fresh.postponedStartupCommands(), std::vector<String> { "greet" });
    // Two steps close the turn: the command reports that it is finished, here with no conversation
    // as its result, and then the activity ends. Ending the activity frees the queue for "greet".
    fresh.commandFinished("newConversation", nullptr);
    fresh.finishLastActivity();
    EXPECT_EQ(delegate->lines.back(), "command greet [0]");
}

TEST_F(ChatScreen, RegeneratingAddsTheNewAnswerAsAVariantInItsPlace)
{
    // Replies are looked up by the text sent, so repeating "q1" brings "a2", while a request with
    // another text brings no reply.
    delegate->replies["q1"] = "a2";
    auto answer = said("a1", "Bot");
    auto& chat = show([&](KPChatConversationViewController& screen) {
        screen.setChatConversation(KPChatConversation::conversationWithMessages({ said("q0"), said("q1"), answer, said("later", "Bot") }));
        screen.setStartupCommandsList({});
    });
    // The screen shows the conversation it was given only when the history does not replace it.
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ said("q0"), said("q1"), answer, said("later", "Bot") }));
    // The answer at row 2 belongs to the question at row 1. The conversation is cut back to "q0"
    // and "q1" and sent again, and the message "later" after the answer does not come back.
    chat.regenerateMessage(*answer);
    EXPECT_EQ(delegate->lines.back(), "send q1 [2]") << "the question again, with what came before it";
    EXPECT_EQ(textsOf(*chat.chatConversation()), (std::vector<std::string> { "q0", "q1", "a2" }));
    // The object is the same as before: the new text joined it as a second variant at index 1, so
    // the first answer "a1" stays reachable at index 0.
    EXPECT_EQ(chat.chatConversation()->messageAtIndex(2).get(), answer.get());
    EXPECT_EQ(answer->variantCount(), 2u);
    EXPECT_EQ(answer->messageIndex(), 1);
    EXPECT_FALSE(chat.messageBeingRegenerated());

    // Instructions reach the reply's text through a value: nothing in the reply is expanded.
    answer->addMessage("see $(message) and $(s:version)");
    chat.regenerateMessage(*answer, "Shorter: $(message)");
    // $(message) in the instructions was replaced once, and the same characters inside the
    // inserted text were left alone. The count of 3 is "q0", "q1" and the request, which is handed
    // over though it does not show up in the conversation.
    EXPECT_EQ(delegate->lines.back(), "send Shorter: see $(message) and $(s:version) [3]");
    EXPECT_EQ(textsOf(*chat.chatConversation()), (std::vector<std::string> { "q0", "q1" })) << "the request itself is not shown";
}

TEST_F(ChatScreen, CancelAndPasteOfferToSaveAModifiedConversationFirst)
{
    auto& chat = show([](KPChatConversationViewController& screen) { screen.setMaintainChatHistory(true); });
    chat.setMessageText("hello");
    chat.send();
    ASSERT_TRUE(chat.dirty());

    // A conversation on the pasteboard does not silently replace a modified one.
    auto copied = KPChatConversation::conversationWithMessages({ said("copied") });
    KPChatConversation::copy(*copied);
    // The answer is arranged before paste(), because the alert comes up as a result of it and is
    // then answered with this button. The same order holds for the other alerts in these tests.
    presenter->tapActionWithTitle("Save");
    chat.paste();
    // The pasted conversation takes over after the alert has been answered and the old one
    // committed, so the test waits for its uid to appear.
    ASSERT_TRUE(runUntil([&] { return chat.chatConversation()->uid() == copied->uid(); }));
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->message(), String("Current conversation is modified. Do you want to save it?"));
    EXPECT_EQ(delegate->lines.back(), "commit 1");
    EXPECT_EQ(textsOf(*chat.chatConversation()), std::vector<std::string> { "copied" });

    // Plain text goes to the field.
    Pasteboard::generalPasteboard()->setString("pasted words");
    chat.paste();
    EXPECT_EQ(chat.messageText(), String("pasted words"));

    chat.setMessageText(String());
    chat.send();
    chat.setMessageText("more");
    chat.send();
    ASSERT_TRUE(chat.dirty());
    presenter->tapActionWithTitle("Discard");
    chat.cancelWithButton();
    // The check for an empty list has to come first, since back() on an empty vector is undefined.
    ASSERT_TRUE(runUntil([&] { return !delegate->lines.empty() && delegate->lines.back() == "cancelled"; }));
    EXPECT_EQ(std::count(delegate->lines.begin(), delegate->lines.end(), "commit 2"), 0);
}

TEST_F(ChatScreen, DeleteAsksWithTheCountAndAReadOnlyScreenOffersCopyAndSelectionOnly)
{
    auto& chat = show();
    auto a = said("a");
    auto b = said("b", "Bot");
    auto c = said("c");
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ a, b, c, said("d", "Bot") }));
    drain();
    auto table = chat.messagesViewController();

    // The selected messages, counted in the question.
    table->setSelectionMode(true);
    // The selection is kept by the table, while deletion is asked of the screen. The two selected
    // messages give the number in the question, and rows "a" and "d" remain.
    table->toggleSelectedMessage(*b);
    table->toggleSelectedMessage(*c);
    presenter->tapActionWithTitle("Yes");
    chat.deleteMessages();
    ASSERT_TRUE(runUntil([&] { return chat.chatConversation()->count() == 2; }));
    EXPECT_EQ(lastAlert()->message(), String("Are you sure you want to delete 2 message(s)?"));
    EXPECT_EQ(textsOf(*chat.chatConversation()), (std::vector<std::string> { "a", "d" }));

    // Without a selection, everything; No keeps it.
    table->setSelectionMode(false);
    // Alerts pile up in the presenter, so the count is taken first: one more than this marks the
    // new question, where lastAlert() alone could still be the earlier one.
    size_t alerts = presenter->presentedAlerts().size();
    presenter->tapActionWithTitle("No");
    chat.deleteMessages();
    // Waiting until the alert has left the screen makes sure "No" has been handled. The count of 2
    // checked below would prove nothing while the question was still open.
    ASSERT_TRUE(runUntil([&] { return presenter->presentedAlerts().size() == alerts + 1 && !lastAlert()->isOnScreen(); }));
    EXPECT_EQ(lastAlert()->message(), String("Are you sure you want to delete all messages?"));
    EXPECT_EQ(chat.chatConversation()->count(), 2u);

    // Pasted text while the field holds text waits as a draft.
    chat.setMessageText("typed");
    Pasteboard::generalPasteboard()->setString("pasted words");
    // Compare with an empty field, where pasted text goes straight in. Here "typed" must survive,
    // so the pasted words are kept beside it.
    chat.paste();
    EXPECT_EQ(chat.messageText(), String("typed"));
    ASSERT_EQ(chat.draftChatConversation()->count(), 1u);
    EXPECT_EQ(chat.draftChatConversation()->messageAtIndex(0)->message(), String("pasted words"));

    // Looks for the identifier through the menu and its submenus and tells whether the action can
    // be used. An action that is not there gives false just like a disabled one, so a false result
    // does not say which of the two it was.
    auto enabled = [&](const char* identifier) {
        // A lambda cannot name itself, so it is held in a std::function that it captures by
        // reference. That is fine while both live in the same call, as they do here.
        std::function<bool(const Menu&)> find = [&](const Menu& menu) -> bool {
            for (const auto& child : menu.children()) {
                if (auto* action = dynamic_cast<MenuAction*>(child.get()); action && action->identifier() == String(identifier))
                    return !(action->attributes() & MenuAction::Disabled);
                if (auto* submenu = dynamic_cast<Menu*>(child.get()); submenu && find(*submenu))
                    return true;
            }
            return false;
        };
        return find(*chat.moreMenu());
    };
    EXPECT_TRUE(enabled("delete") && enabled("paste") && enabled("copy"));
    chat.setReadOnly(true);
    EXPECT_FALSE(enabled("delete"));
    EXPECT_FALSE(enabled("paste"));
    EXPECT_TRUE(enabled("copy"));
    EXPECT_TRUE(enabled("toggleSelectionMode"));
}

TEST_F(ChatScreen, TheClosingCountdownCommitsUnlessThePersonStepsIn)
{
    // Without the refresh method the log gets no refresh lines, so it stays empty until the
    // countdown ends. This has to be set before the screen is shown.
    delegate->withoutMethods.insert(KPChatConversationViewControllerDelegate::Method::RefreshChatConversation);
    auto& chat = show();
    chat.startClosingTimer();
    ASSERT_TRUE(chat.closingTooltip());
    EXPECT_EQ(chat.closingTooltip()->attributedText()->string(), String("Closing in 5 seconds...\nTap here, start typing or dictation to continue"));
    later(1);
    EXPECT_EQ(chat.closingSecondsLeft(), 4);
    EXPECT_TRUE(chat.closingTooltip()->attributedText()->string().startsWith("Closing in 4 seconds"));
    // Typing stops it.
    chat.edtMessage().insertText("x");
    EXPECT_FALSE(chat.isClosing());
    later(10);
    EXPECT_TRUE(delegate->lines.empty());

    // A second start begins again from five: four seconds pass with nothing told, and the fifth
    // brings "finished".
    chat.startClosingTimer();
    // A second at a time: a repeating timer that missed several of its times fires once.
    for (int second = 0; second < 4; ++second)
        later(1);
    EXPECT_TRUE(delegate->lines.empty());
    later(1);
    EXPECT_EQ(delegate->lines, std::vector<std::string> { "finished" });
}

TEST_F(ChatScreen, DroppedPDFsAreCopiedToAFolderOfTheirOwnUnderASafeNameAndRemovedWithTheScreen)
{
    auto& chat = show();
    fs::path outside = root.path() / "outside";
    fs::create_directories(outside);
    // The name begins with dots and a space and holds a colon and a question mark. The copy is
    // expected as "hidden:report?.pdf": the leading characters go, so that the file is not hidden,
    // while the colon and the question mark stay.
    fs::path pdf = outside / ".. hidden:report?.pdf";
    std::ofstream(pdf) << "%PDF-1.4 test";
    auto item = ItemProvider::withItem(Value(URL::fileURLWithPath(String(pdf.string()))), "com.adobe.pdf");
    auto text = ItemProvider::withItem(Value("dropped words"), "public.text");
    // Converting to a null view gives window coordinates, which the drop needs. The middle of the
    // screen's view is then used as the drop point.
    Rect frame = chat.view()->convertRectToView(chat.view()->bounds(), nullptr);
    Point middle { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
    EXPECT_EQ(presenter->window()->drop({ item, text }, middle), DropOperation::Copy);
    ASSERT_TRUE(runUntil([&] { return chat.draftChatConversation()->count() == 2; }));
    // Each item arrives when it has loaded: the order is not the drop's.
    std::vector<std::string> texts = textsOf(*chat.draftChatConversation());
    ASSERT_EQ(std::count(texts.begin(), texts.end(), "dropped words"), 1);
    // Exactly one of the two drafts is the dropped text, as just asserted, so the other must be
    // the link to the copied file. Choosing by content keeps the test free of the order in which
    // the items loaded.
    std::string link = texts[0] == "dropped words" ? texts[1] : texts[0];
    RefPtr<URL> copied = URL::create(String::fromUTF8(link));
    ASSERT_TRUE(copied && copied->isFileURL());
    fs::path kept(copied->path().utf8());
    EXPECT_EQ(readFile(kept), "%PDF-1.4 test");
    EXPECT_EQ(kept.filename().string(), "hidden:report?.pdf") << "no hidden file";
    EXPECT_TRUE(kept.parent_path().filename().string().starts_with("Dropped-"));
    EXPECT_EQ(kept.parent_path().parent_path(), fs::path(KPActionDataSource::temporaryFolder(true).utf8()));

    // A second drop of the same file gets a folder of its own.
    presenter->window()->drop({ ItemProvider::withItem(Value(URL::fileURLWithPath(String(pdf.string()))), "com.adobe.pdf") }, middle);
    ASSERT_TRUE(runUntil([&] { return chat.draftChatConversation()->count() == 3; }));
    // Two drops with a file make two folders. Without that, the second copy would meet a file of
    // the same name.
    ASSERT_EQ(chat.droppedFolders().size(), 2u);
    // Copied before close(), because the list belongs to the screen and the reference to it must
    // not be used once the screen is gone.
    std::vector<String> folders = chat.droppedFolders();
    EXPECT_NE(folders[0], folders[1]);

    // The copies go with the screen.
    close();
    // The folders may be removed a little after the screen has closed, so their absence is waited
    // for and not checked at once.
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(folders[0].utf8()) && !fs::exists(folders[1].utf8()); }));
    EXPECT_TRUE(fs::exists(pdf)) << "the dropped file itself stays";
}

TEST_F(ChatScreen, DroppedLinksWebSelectionsAndTextBecomeDraftsAndPicturesAloneAreRefused)
{
    auto& chat = show();
    Rect frame = chat.view()->convertRectToView(chat.view()->bounds(), nullptr);
    Point middle { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
    struct Case {
        const char* type;
        Value item;
        const char* draft;
    };
    const Case cases[] = {
        { "public.url", Value(URL::create("https://example.org/a?b=1")), "https://example.org/a?b=1" },
        { "public.html", Value("<p>Read <a href=\"https://example.org\">this</a> and <b>that</b></p>"), nullptr },
        { "public.utf8-plain-text", Value("plain words"), "plain words" },
    };
    for (const Case& c : cases) {
        // Starts each case with an empty strip, so the count of 1 awaited below stands for this
        // case's item.
        chat.draftChatConversation()->clear();
        // The answer Copy comes back at once, from the item's type; the draft itself appears once
        // the item has loaded, hence the wait after it.
        EXPECT_EQ(presenter->window()->drop({ ItemProvider::withItem(c.item, c.type) }, middle), DropOperation::Copy) << c.type;
        ASSERT_TRUE(runUntil([&] { return chat.draftChatConversation()->count() == 1; })) << c.type;
        RefPtr<KPChatMessage> draft = chat.draftChatConversation()->messageAtIndex(0);
        EXPECT_TRUE(draft->draft() && draft->drafts() && draft->isFromMe()) << c.type;
        // The web selection has no exact text to compare, which its null entry marks. It is
        // checked by its parts further down: the words and the link's address must be there, and
        // the tags must not.
        if (c.draft) {
            EXPECT_EQ(draft->message(), String(c.draft)) << c.type;
            continue;
        }
        // A web selection arrives as its plain text with the links written out.
        String text = draft->message();
        EXPECT_TRUE(text.contains("Read") && text.contains("https://example.org") && text.contains("and that")) << text.utf8();
        EXPECT_FALSE(text.contains("<p>") || text.contains("<b>")) << text.utf8();
    }

    // A picture alone is not taken.
    chat.draftChatConversation()->clear();
    auto picture = ItemProvider::withItem(Value("not read"), "public.png");
    // The refusal is given for the type, when the drop is offered. The content is a plain string
    // that would not decode as a picture anyway.
    EXPECT_EQ(presenter->window()->drop({ picture }, middle), DropOperation::Forbidden);
    drain();
    EXPECT_TRUE(chat.draftChatConversation()->isEmpty());
}

TEST_F(ChatScreen, ATaskShownInsideTheChatTakesTheGuestPlaceBelowTheMessages)
{
    auto& chat = show();
    auto guest = make<View>();
    chat.setInlaidView(guest);
    drain();
    EXPECT_EQ(guest->superview(), &chat.guestViewHost());
    EXPECT_FALSE(chat.guestViewHost().isHidden());
    // Passing null takes the guest out of its host and hides the host again. The test's own
    // reference keeps the view alive, so its superview can still be asked for afterwards.
    chat.setInlaidView(nullptr);
    drain();
    EXPECT_FALSE(guest->superview());
    EXPECT_TRUE(chat.guestViewHost().isHidden());
}

TEST_F(ChatScreen, TheFieldGrowsWithItsLinesAndTheComposeAreaFollowsTheToolbarTheKeyboardAndTheDrafts)
{
    auto& chat = show();
    RefPtr<View> root = chat.view();
    auto& navigation = *chat.navigationController();
    ASSERT_FALSE(navigation.isToolbarHidden());
    // The toolbar belongs to the navigation controller and not to this view, so its top is
    // converted into the view's coordinates before it is compared with the view's height.
    double toolbarTop = navigation.toolbar().convertRectToView(navigation.toolbar().bounds(), root.get()).origin.y;
    double height = root->bounds().size.height;
    ASSERT_LE(toolbarTop, height);
    auto tableInset = [&] { return chat.messagesViewController()->tableView().contentInset().bottom; };
    // Without a keyboard the area reaches from the toolbar's top up past the field and the strip.
    auto expectAboveTheToolbar = [&](const char* when) {
        SCOPED_TRACE(when);
        layout();
        double e = chat.editMessageHeight();
        double d = chat.draftsViewHeight();
        // For example, in a view 800 high with the toolbar's top at 750, an empty field of 36 and
        // no strip, the area is 50 + 16 + 36 = 102 high and the table's inset is 36 + 16 = 52. The
        // part beside the toolbar is left out of the inset.
        EXPECT_DOUBLE_EQ(chat.composeViewHeight(), height - toolbarTop + 16 + e + d);
        EXPECT_DOUBLE_EQ(tableInset(), e + d + 16);
    };
    EXPECT_EQ(chat.editMessageHeight(), 36) << "an empty field";
    expectAboveTheToolbar("at first");

    // The field grows with its lines, from the next turn of the main loop, up to 120 points.
    chat.setMessageText("first line\nsecond line");
    EXPECT_EQ(chat.editMessageHeight(), 36) << "not while the change is handled";
    drain();
    double twoLines = chat.editMessageHeight();
    EXPECT_GT(twoLines, 36);
    EXPECT_LT(twoLines, 120);
    expectAboveTheToolbar("two lines");
    chat.setMessageText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    drain();
    // Ten lines would need more than the limit, so the height stops at 120 exactly. Two lines
    // stayed between the smallest height and this one.
    EXPECT_EQ(chat.editMessageHeight(), 120);
    expectAboveTheToolbar("many lines");
    chat.setMessageText(String());
    drain();
    EXPECT_EQ(chat.editMessageHeight(), 36);

    // A keyboard lifts the area to its top, however short the screen left above it, never below 80 points.
    Rect window = root->convertRectToView(root->bounds(), nullptr);
    // The keyboard's frame is given in window coordinates, 300 high at the bottom edge. Its height
    // takes the place of the distance to the toolbar's top: 300 + 16 + 36 = 352.
    chat.keyboardWillShow({ { window.origin.x, window.origin.y + height - 300 }, { window.size.width, 300 } });
    layout();
    EXPECT_DOUBLE_EQ(chat.composeViewHeight(), 300 + 16 + 36);
    // A keyboard just 4 high would give 4 + 16 + 36 = 56, less than the minimum, so the area is
    // held at 80.
    chat.keyboardWillShow({ { window.origin.x, window.origin.y + height - 4 }, { window.size.width, 4 } });
    layout();
    EXPECT_DOUBLE_EQ(chat.composeViewHeight(), 80);
    // Once it hides, the area is back above the toolbar, whatever it was before.
    chat.keyboardWillHide();
    expectAboveTheToolbar("keyboard hidden");

    // A draft opens the strip of 108 points, which the area and the table's inset make room for.
    auto draft = said("a document");
    draft->setDraft(true);
    draft->setDrafts(true);
    chat.addMessage(draft);
    // The strip opens over several turns of the main loop, so the layout is run again before each
    // look at its height.
    ASSERT_TRUE(runUntil([&] {
        layout();
        return chat.draftsViewHeight() == 108;
    }));
    expectAboveTheToolbar("with a draft");
    // The drafts are cleared on the conversation itself, not through the screen, which must notice
    // the change and close the strip.
    chat.draftChatConversation()->clear();
    ASSERT_TRUE(runUntil([&] {
        layout();
        return chat.draftsViewHeight() == 0;
    }));
    expectAboveTheToolbar("the last draft gone");
}

TEST_F(ChatScreen, PicturesChosenFromTheAddMenuBecomeImageDraftsAndACancelledPickerAddsNothing)
{
    for (int seed : { 1, 2, 3 }) {
        auto bitmap = Bitmap::create(8, 6);
        bitmap->setPixel(0, 0, { uint8_t(seed * 40), 0, 0, 255 });
        auto bytes = ImageCodec::encode(*Image::create(bitmap, 1), ImageFormat::JPEG, 0.9);
        PhotoLibrary::NewAsset photo;
        photo.bytes.assign(bytes->span().begin(), bytes->span().end());
        // A higher seed means an older photo: seed 1 was taken 100 seconds ago and seed 3 was
        // taken 300 seconds ago, which gives the library one clear newest photo.
        photo.creationDate = Date(Clock::now().timeIntervalSinceReferenceDate() - 100 * seed);
        PhotoLibrary::sharedPhotoLibrary().addAsset(std::move(photo));
    }
    auto& chat = show([](KPChatConversationViewController& screen) { screen.setCanSendImages(true); });
    // Waits until the picker is on screen and has loaded the three photos, since picks are made by
    // index. If that does not happen in time the last value found is returned, which may be null,
    // so callers assert it first.
    auto shownPicker = [&]() -> RefPtr<KPPhotoPickerController> {
        RefPtr<KPPhotoPickerController> picker;
        runUntil([&] {
            auto* navigation = dynamic_cast<NavigationController*>(chat.presentedViewController().get());
            picker = navigation ? dynamic_cast<KPPhotoPickerController*>(navigation->topViewController().get()) : nullptr;
            return picker && picker->assets().size() == 3;
        });
        return picker;
    };

    chat.sendImage(0);
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    picker->doCancel();
    // Cancelling closes the picker over time. The wait comes before the second sendImage(0), which
    // has to present a new one.
    ASSERT_TRUE(runUntil([&] { return !chat.presentedViewController(); }));
    drain();
    EXPECT_TRUE(chat.draftChatConversation()->isEmpty());

    chat.sendImage(0);
    picker = shownPicker();
    ASSERT_TRUE(picker);
    for (size_t index : { 0, 1, 2 })
        picker->togglePick(index);
    picker->doDone();
    ASSERT_TRUE(runUntil([&] { return chat.draftChatConversation()->count() == 3; }));
    for (const auto& draft : chat.draftChatConversation()->messageList()) {
        EXPECT_TRUE(draft->draft());
        EXPECT_TRUE(draft->isFromMe());
        EXPECT_TRUE(draft->image());
        // A picture draft has no text of its own. Its three flags and contents are checked for
        // each of the picks, not just for the first.
        EXPECT_TRUE(draft->message().isEmpty());
    }
    ASSERT_TRUE(runUntil([&] {
        layout();
        return chat.draftsViewHeight() == 108;
    }));
    EXPECT_TRUE(chat.chatConversation()->isEmpty()) << "drafts wait for Send";

    // The newest photo, without a picker.
    chat.sendImage(3);
    // Index 3 adds the newest photo directly, so the three drafts become four and nothing is
    // presented over the chat.
    ASSERT_TRUE(runUntil([&] { return chat.draftChatConversation()->count() == 4; }));
    EXPECT_FALSE(chat.presentedViewController());
}

TEST_F(ChatScreen, SendOffersDictationOnAnEmptyFieldTheGaugeTurnsRedAboveItsMarkAndTheLatestButtonRequestWins)
{
    // Without dictation Send needs something to send; with it an empty field offers the microphone.
    auto& plain = show();
    EXPECT_FALSE(plain.btnSend().isEnabled());
    plain.setMessageText("hi");
    EXPECT_TRUE(plain.btnSend().isEnabled());
    // The field still holds "hi" here, so it is the read-only state alone that disables the
    // button.
    plain.setReadOnly(true);
    EXPECT_FALSE(plain.btnSend().isEnabled());
    close();

    auto& chat = show([](KPChatConversationViewController& screen) {
        screen.setVoiceInputEnabled(true);
        screen.setShowLimitProgress(true);
    });
    EXPECT_TRUE(chat.btnSend().isEnabled());
    EXPECT_EQ(chat.sendButtonImageName(), String("microphone-1"));
    chat.setMessageText("h");
    EXPECT_EQ(chat.sendButtonImageName(), String("send-selected"));
    EXPECT_TRUE(chat.btnSend().isEnabled());
    chat.setMessageText(String());
    EXPECT_EQ(chat.sendButtonImageName(), String("microphone-1"));
    EXPECT_TRUE(chat.btnSend().isEnabled());

    struct Gauge {
        float value;
        bool red;
    } gauges[] = { { 0.84f, false }, { 0.86f, true }, { 0.85f, true }, { 0.2f, false } };
    for (const auto& gauge : gauges) {
        chat.setLimitProgress(gauge.value);
        EXPECT_FLOAT_EQ(chat.limitProgress(), gauge.value);
        EXPECT_EQ(chat.limitProgressView().progressTintColor() != nullptr, gauge.red) << gauge.value;
    }
    EXPECT_FALSE(chat.limitProgressViewHost().isHidden());
    chat.setShowLimitProgress(false);
    EXPECT_TRUE(chat.limitProgressViewHost().isHidden());

    // Hidden and shown again within the animation: the button ends shown.
    chat.setScrollToUnreadMessagesButtonHidden(false);
    later(0.3);
    chat.setScrollToUnreadMessagesButtonHidden(true);
    // A tenth of a second falls within the hiding animation. When that animation ends it must not
    // hide the host, because a newer request to show it has come in; the flag and the host view
    // are both checked for this reason.
    later(0.1);
    chat.setScrollToUnreadMessagesButtonHidden(false);
    later(0.3);
    EXPECT_FALSE(chat.scrollToUnreadMessagesButtonHidden());
    EXPECT_FALSE(chat.scrollToUnreadMessagesHost().isHidden());
    // With no newer request, the same animation runs to its end and does hide the host.
    chat.setScrollToUnreadMessagesButtonHidden(true);
    later(0.3);
    EXPECT_TRUE(chat.scrollToUnreadMessagesHost().isHidden());

    // The flag alone decides the history button, whatever the history.
    EXPECT_TRUE(chat.btnConversationHistory().isHidden());
    chat.setChatConversationHistoryHidden(false);
    EXPECT_FALSE(chat.btnConversationHistory().isHidden());
}

TEST_F(ChatScreen, ASlashWaitsThreeQuartersOfASecondForTheCommandListWhoseChoiceSelectsItsArguments)
{
    auto& chat = show([](KPChatConversationViewController& screen) {
        screen.setCommandList(Array::create({ Value(KPNamedValue::valueWithName("/translate language text", "Translate the text")),
            Value(KPNamedValue::valueWithName("/help", "")) }));
    });
    // Typing on before the list shows cancels it.
    chat.setMessageText("/");
    // Half a second is less than the wait of 0.75, so the change to "/a" comes while the list is
    // still pending. The full second after it would have been enough for the list to show.
    later(0.5);
    chat.setMessageText("/a");
    later(1);
    EXPECT_FALSE(chat.presentedChooser());

    chat.setMessageText("/");
    later(0.5);
    EXPECT_FALSE(chat.presentedChooser()) << "not before 0.75 seconds";
    // Together with the first 0.5 this makes 0.8 seconds, just past the wait.
    later(0.3);
    layout();
    RefPtr<KPChooserView> list = chat.presentedChooser();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tag(), String("commandList"));
    EXPECT_EQ(list->title(), String("Commands"));
    ASSERT_EQ(list->items()->count(), 2u);
    EXPECT_EQ(chat.itemName(list->items()->at(0), *list), String("/translate language text"));
    EXPECT_EQ(chat.itemDescription(list->items()->at(0), *list), String("Translate the text"));
    EXPECT_FALSE(chat.itemImage(list->items()->at(0), *list));

    // Stands in for a tap on the row. The chooser closes first and the text arrives in the field
    // after that, so both are waited for together.
    chat.itemSelected(list->items()->at(0), *list);
    ASSERT_TRUE(runUntil([&] { return !chat.presentedViewController() && chat.messageText() == String("/translate language text"); }));
    // "/translate " takes 11 characters and "language text" 13, so the selection begins after the
    // command's name and runs to the end.
    EXPECT_EQ(chat.edtMessage().selectedRange(), (TextRange { 11, 13 })) << "the arguments are ready to be typed over";
    EXPECT_TRUE(delegate->lines.empty()) << "a chosen command waits for Send";

    // With no commands a slash is only a slash.
    chat.setCommandList(nullptr);
    chat.setMessageText("/");
    later(1);
    EXPECT_FALSE(chat.presentedChooser());
}

TEST_F(ChatScreen, ANewConversationReplacesTheShownOneAndMessageCommandsHandOverTheirOneMessage)
{
    auto& chat = show([](KPChatConversationViewController& screen) {
        screen.setCanPerformCommands(true);
        screen.setContextMessageCommandList(Array::create({ Value(KPNamedValue::valueWithName("Explain <explain>", "")),
            Value(KPNamedValue::valueWithName("Tapped <messageTap>", "")) }));
    });
    EXPECT_EQ(delegate->lines, std::vector<std::string> { "command newConversation [0]" }) << "no history: a new conversation at start";
    auto answer = said("an answer", "Bot");
    auto shown = KPChatConversation::conversationWithMessages({ said("a question"), answer });
    chat.setChatConversation(shown);

    // The conversation handed over, given back: a new empty one.
    delegate->commandResults["newConversation"] = RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(shown->clone().get()));
    chat.newChatConversation();
    drain();
    EXPECT_NE(chat.chatConversation()->uid(), shown->uid());
    EXPECT_TRUE(chat.chatConversation()->isEmpty());
    // Another conversation: shown as a copy of its own.
    auto other = KPChatConversation::conversationWithMessages({ said("elsewhere") });
    delegate->commandResults["newConversation"] = other;
    chat.newChatConversation();
    drain();
    EXPECT_EQ(chat.chatConversation()->uid(), other->uid());
    // The screen holds a copy, so later changes on screen leave the workflow's own conversation as
    // it was. The uid is kept, which is how the two are matched.
    EXPECT_NE(chat.chatConversation().get(), other.get());
    EXPECT_EQ(textsOf(*chat.chatConversation()), std::vector<std::string> { "elsewhere" });
    EXPECT_TRUE(chat.enabled()) << "enabled again once the turn is over";

    // A message's command and a tap run the command workflow with that message alone; what the
    // workflow adds for the person is sent.
    chat.setChatConversation(shown);
    // Clears the lines of the earlier commands, so the list compared below holds just what the two
    // message actions cause.
    delegate->lines.clear();
    // The result repeats the answer that is already on screen and adds one new message. Just the
    // new one is taken over, so "explain it simply" is sent with three messages, while the command
    // itself was handed one.
    auto followUp = KPChatConversation::conversationWithMessages({ answer, said("explain it simply") });
    delegate->commandResults["explain"] = followUp;
    chat.performContextMessageCommand("explain", *answer);
    drain();
    chat.messageTapped(*answer);
    drain();
    EXPECT_EQ(delegate->lines, (std::vector<std::string> { "command explain [1]", "send explain it simply [3]", "command messageTap [1]" }));
    EXPECT_EQ(textsOf(*chat.chatConversation()), (std::vector<std::string> { "a question", "an answer", "explain it simply" }));
}
