/*
 * Runs the chat task inside a real action performer and plays the person's part on the screen it
 * presents. A test builds a chat action with small turn workflows, stores and queues it, waits for
 * the screen, then calls screen methods such as send, refresh, done or cancel. Turns finish
 * through the main run loop, so checks are made only after that loop has been served and the
 * screen's activity queue is empty. The end of a run is read from a watcher, which copies
 * variables out of the run's context. Two tests stand apart: one presents a screen without a chat
 * task, and the last checks settings with no run at all.
 */
#include "ChatTestSupport.h"
#include "chat/KPChatConversation.h"
#include "chat/KPChatConversationViewController.h"
#include "chat/KPTask_AddChatContactTypingIndicator.h"
#include "chat/KPTask_AddChatMessage.h"
#include "chat/KPTask_Chat.h"
#include "chat/KPTask_RemoveChatContactTypingIndicator.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/FlowTestSupport.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "ui/WindowPresenter.h"
#include "utilities/KPNamedValue.h"
#include <atomic>
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The start helper looks the stored action up by this UID. Chat actions built here share it, so a
// test that starts a second one with other settings takes the first out of the store beforehand.
constexpr const char* chatActionUID = "6E2A41C0-8B7D-4C55-9A0E-3F1B2C4D5E60";

// The pairs keep their order. The same shape serves for workflow arguments, output arguments and
// command lists, where the name is the command text and the value its optional message.
RefPtr<Array> namedList(std::vector<std::pair<const char*, const char*>> pairs)
{
    auto list = Array::create();
    for (const auto& [name, value] : pairs)
        list->append(Value(KPNamedValue::valueWithName(name, value)));
    return list;
}

// Appends a message to the conversation the workflow received.
RefPtr<KPTask_AddChatMessage> addMessage(const char* title, const char* text, int64_t type = KPChatMessage::Message, const char* customData = nullptr)
{
    auto task = KPTask::newTask<KPTask_AddChatMessage>(16);
    task->setTitle(title);
    // This is the name of a variable, not of a conversation. It matches the input and output that
    // turnWorkflow declares, which is how the message gets into what the workflow hands back.
    task->setConversation("conversation");
    task->setContact("Bot");
    task->setMessage(text);
    task->setType(type);
    // Null leaves the custom data unset, which is a different case from setting an empty text.
    if (customData)
        task->setCustomData(customData);
    return task;
}

// A workflow a chat turn calls: it gets "conversation" (and its own arguments) and hands the conversation
// back.
RefPtr<KPTasks> turnWorkflow(const char* uid, std::vector<RefPtr<KPTask>> tasks, std::vector<const char*> inputs = { "conversation" })
{
    // An empty task list is allowed: such a workflow just passes its conversation through, for
    // tests that need a turn but no answer.
    auto workflow = KPTasks::tasksWithTaskArray(tasks);
    workflow->setTasksType(16);
    // UID and display name are the same text, so the name given in a test matches whichever of the
    // two is used to find the workflow.
    workflow->setUid(uid);
    workflow->setDisplayName(uid);
    auto arguments = Array::create();
    // Only the names matter here. The values are filled in by the turn, and a workflow that
    // doesn't list a name, such as "arguments", is treated differently by function calls.
    for (const char* input : inputs)
        arguments->append(Value(KPNamedValue::valueWithName(input, "")));
    workflow->setArguments(arguments);
    // Maps the output "conversation" to the workflow's variable of that name, so messages added
    // during the turn return to the chat.
    workflow->setOutputArguments(namedList({ { "conversation", "conversation" } }));
    return workflow;
}

// The smallest setup the tests share: a send workflow and an output variable. The title
// "Assistant" comes back as the title of an alert and inside a log line, and "chat" is the
// variable the watcher reads when the run ends.
RefPtr<KPTask_Chat> chatTask()
{
    auto task = KPTask::newTask<KPTask_Chat>(1);
    task->setTitle("Assistant");
    task->setLocalOutVariable("chat");
    task->setWorkflowUID("send");
    task->setWorkflowDisplayName("send");
    return task;
}

// The chat task is the only step of the main workflow. The turn workflows are attached to the
// action beside it, where the task's workflow UIDs can find them, and they run only when a turn
// calls for them.
RefPtr<KPAction> chatAction(const RefPtr<KPTask_Chat>& chat, std::vector<RefPtr<KPTasks>> workflows)
{
    auto main = KPTasks::tasksWithTaskArray({ chat });
    main->setTasksType(1);
    auto action = KPAction::actionWithUid(chatActionUID, "Chat", nullptr, 0, nullptr, main, nullptr);
    auto list = Array::create();
    for (const auto& workflow : workflows)
        list->append(Value(workflow));
    action->setWorkflows(list);
    return action;
}

// What a run of the performer ended with, and the titles of the tasks it performed.
class RunWatcher final : public Object, public KPActionPerformerDelegate {
public:
    void performStartedForTask(KPRuntimeActionContext*, KPTask* task) override
    {
        // Guards the list because tasks may start on another thread while the test reads the
        // counts.
        std::lock_guard lock(m_lock);
        m_performed.push_back(task->displayTitle().utf8());
    }
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        // The variables are copied here because the context is at hand only during this call; the
        // tests look at them after the run is over.
        chat = context->valueForVariable("chat");
        chats = context->valueForVariable("chats");
        plusChats = context->valueForVariable("+ chats");
        finalChoice = context->valueForVariable("finalChoice");
        failMessage = context->failMessage();
        this->result = result;
        // Set after all the other fields. The waiting test reads them once it sees this flag, so
        // storing it earlier would let it read half-filled results.
        ended = true;
        // The main loop may be asleep inside runUntil, and waking it makes it look at the flag
        // again without waiting for other work.
        RunLoop::main().wake();
    }
    // Counts exact title matches over the whole run, so a second question in the same chat adds to
    // the earlier number.
    size_t performedCount(const std::string& title) const
    {
        std::lock_guard lock(m_lock);
        return size_t(std::count(m_performed.begin(), m_performed.end(), title));
    }
    Value chat;
    Value chats;
    Value plusChats;
    Value finalChoice;
    String failMessage;
    // Starts at -1, a value no test expects from a run: they look for 0 after a commit, 1 after a
    // failure and 2 after a cancel.
    int64_t result { -1 };
    std::atomic<bool> ended { false };

private:
    // Mutable so that the const counting method can lock it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_performed;
};

class ChatRuns : public FlowTest {
public:
    ChatRuns() { m_performer = make<KPActionPerformer>(); }
    ~ChatRuns() override
    {
        // The performer is stopped and released first, then the main loop is emptied. Blocks still
        // waiting there would otherwise run during the next test, against a screen or presenter
        // that belongs to this one.
        m_performer->setActive(false);
        m_performer = nullptr;
        while (RunLoop::main().runOnce()) { }
    }

    // Stores the action, then runs the stored one as the app does.
    RefPtr<RunWatcher> start(const RefPtr<KPAction>& action, RefPtr<Dictionary> arguments = nullptr)
    {
        // The action is read back from the store and that copy is queued, so the settings have to
        // survive being stored for the tests to pass.
        auto store = KPActionDataSource::dataSource();
        store->addAction(action, nullptr);
        RefPtr<KPActionBase> stored = store->actionByUID(chatActionUID);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(stored);
        auto watcher = make<RunWatcher>();
        // The performer is made active before anything is queued, and the watcher goes in with the
        // action so that it hears of the run from its first task.
        m_performer->setActive(true);
        EXPECT_TRUE(m_performer->queueAction(stored, std::move(arguments), nullptr, watcher));
        return watcher;
    }
    bool ended(RunWatcher& watcher)
    {
        // Waits in two steps. The flag is set from inside performEnded, when the queue may still
        // be busy, so up to 2000 rounds of 5 ms (10 seconds) follow for it to come to rest. The
        // result tells only whether the flag was seen within 20 seconds.
        bool done = RunLoop::main().runUntil([&] { return watcher.ended.load(); }, std::chrono::seconds(20));
        for (int i = 0; i < 2000 && m_performer->queue().performInProgress(); ++i)
            RunLoop::main().runFor(std::chrono::milliseconds(5));
        return done;
    }
    static RefPtr<KPChatConversationViewController> shownScreen()
    {
        RefPtr<KPChatConversationViewController> screen;
        RunLoop::main().runUntil([&] {
            // The task presents its screen from the running action, so the test has no pointer to
            // it and asks for the presented one until it has also appeared. The result is null if
            // no screen came up in time.
            screen = KPChatConversationViewController::presentedChatConversationViewController();
            return screen && screen->hasAppeared();
        }, std::chrono::seconds(20));
        return screen;
    }
    // Serves the main loop until the screen has no turn left and the condition holds.
    static bool settles(KPChatConversationViewController& screen, const std::function<bool()>& condition)
    {
        // The queue is checked first, so the condition is evaluated only when no turn is left. A
        // condition that is simply true turns this into a plain wait for the queue to empty.
        return RunLoop::main().runUntil([&] { return screen.activityQueue().count() == 0 && condition(); }, std::chrono::seconds(20));
    }
    static std::string last(const KPChatConversationViewController& screen)
    {
        // With no message to be had at that index the result is an empty text, so the polling
        // conditions that call this can run at any time.
        auto message = screen.chatConversation()->messageAtIndex(screen.chatConversation()->count() - 1);
        return message ? message->message().utf8() : std::string();
    }

protected:
    RefPtr<KPActionPerformer> m_performer;
};

} // namespace

// Each workflow gets its own "which" argument, whose value names a variable of the run. For
// sending, "which" leads to "sendTag" and that to "S", so the echo ends in "via S"; "via R" or
// "via C" there would show that a turn had taken another one's argument list.
TEST_F(ChatRuns, SendRefreshAndCommandTurnsRunTheirOwnWorkflowsWithTheirOwnArgumentsAndDoneCommits)
{
    scripted();
    auto chat = chatTask();
    chat->setArgumentList(namedList({ { "which", "sendTag" } }));
    chat->setRefreshWorkflowUID("refresh");
    chat->setRefreshWorkflowDisplayName("refresh");
    chat->setRefreshWorkflowArgumentList(namedList({ { "which", "refreshTag" } }));
    chat->setCommandWorkflowUID("command");
    chat->setCommandWorkflowDisplayName("command");
    chat->setCommandWorkflowArgumentList(namedList({ { "which", "commandTag" } }));
    // The plus sign makes this an add-message command. The word in angle brackets is what the
    // screen passes on as the command, so the draft reads "photo via C" and not "Photo via C".
    chat->setCommandList(namedList({ { "+Photo <photo>", "" } }));
    // The history's name is written with a "+" and blanks; every read and write uses "chats".
    chat->setHistory(" +chats ");
    // The command's answer is a draft of the person's: it lands in the message field.
    auto draft = addMessage("Commanded", "$(command) via $(which)");
    draft->setContact("");
    draft->setDraft(true);
    auto action = chatAction(chat, {
        turnWorkflow("send", { addMessage("Echo", "Echo: $(conversation.messages.@lastObject.message) via $(which)") }, { "conversation", "which" }),
        turnWorkflow("refresh", { addMessage("Refreshed", "Refreshed via $(which)") }, { "conversation", "which" }),
        turnWorkflow("command", { draft }, { "conversation", "which", "command" }),
    });
    // The most recent conversation of the history opens.
    auto earlier = KPChatConversation::conversationWithMessages({ KPChatMessage::messageWithMessage("before") });
    auto other = KPChatConversation::conversationWithMessages({ KPChatMessage::messageWithMessage("other") });
    auto watcher = start(action, Dictionary::create({ { "sendTag", Value("S") }, { "refreshTag", Value("R") }, { "commandTag", Value("C") },
                                     { "chats", Value(Array::create({ Value(earlier), Value(other) })) } }));
    RefPtr<KPChatConversationViewController> screen = shownScreen();
    ASSERT_TRUE(screen);
    // The screen appears before the history has necessarily been opened, so the test waits for the
    // UID of the expected conversation. Sending earlier could add the message to another one.
    ASSERT_TRUE(settles(*screen, [&] { return screen->chatConversation()->uid() == earlier->uid(); }))
        << screen->chatConversationHistory().size() << " " << screen->chatConversation()->count();

    screen->setMessageText("hello");
    screen->send();
    // The reply is made from the last message of the conversation the workflow received, which
    // shows that "hello" was added before the workflow ran.
    ASSERT_TRUE(settles(*screen, [&] { return last(*screen) == "Echo: hello via S"; })) << last(*screen);
    EXPECT_TRUE(screen->messageText().isEmpty());
    // Index 2 is the reply: "before" is at 0 and "hello" at 1.
    EXPECT_TRUE(screen->chatConversation()->messageAtIndex(2)->unread()) << "a contact's reply comes unread";

    screen->refresh();
    ASSERT_TRUE(settles(*screen, [&] { return last(*screen) == "Refreshed via R"; })) << last(*screen);

    screen->performAddMessageCommand("photo");
    // The draft goes to the message field and not into the conversation, so the list checked next
    // still has four texts.
    ASSERT_TRUE(settles(*screen, [&] { return screen->messageText() == String("photo via C"); })) << screen->messageText().utf8();
    EXPECT_EQ(textsOf(*screen->chatConversation()), (std::vector<std::string> { "before", "hello", "Echo: hello via S", "Refreshed via R" }));

    screen->done();
    ASSERT_TRUE(ended(*watcher));
    EXPECT_EQ(watcher->result, 0) << watcher->failMessage.utf8();
    // The pointer is borrowed from the value held by the watcher, which has to outlive it.
    auto* committed = watcher->chat.as<KPChatConversation>();
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->uid(), earlier->uid());
    EXPECT_EQ(textsOf(*committed), (std::vector<std::string> { "before", "hello", "Echo: hello via S", "Refreshed via R" }));
    // The committed conversation replaces its earlier copy, first in the history.
    auto* history = watcher->chats.asArray();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->count(), 2u);
    // Four messages in the first entry show that it is the continued conversation and not the
    // one-message copy passed in at the start. Two entries in all show that it was replaced, not
    // added.
    EXPECT_EQ(history->at(0).as<KPChatConversation>()->count(), 4u);
    EXPECT_EQ(history->at(0).as<KPChatConversation>()->uid(), earlier->uid());
    EXPECT_EQ(history->at(1).as<KPChatConversation>()->uid(), other->uid());
    EXPECT_FALSE(watcher->plusChats) << "no second history under the written name";
    EXPECT_FALSE(KPChatConversationViewController::presentedChatConversationViewController()) << "the closed screen is let go";
    EXPECT_EQ(watcher->performedCount("Echo"), 1u);
    EXPECT_EQ(watcher->performedCount("Refreshed"), 1u);
    EXPECT_EQ(watcher->performedCount("Commanded"), 1u);
}

// Takes one chat through its optional settings: an input variable, a limit read from a variable, a
// final command, and a commit of an empty conversation.
TEST_F(ChatRuns, TheInputOpensAsADraftTheBubbleLimitFollowsItsVariableAndAFinalActivityIsKept)
{
    scripted();
    auto chat = chatTask();
    chat->setLocalInVariable("question");
    // The fixed setting is off on purpose, so the limit found later can come only from the
    // variable.
    chat->setLimitMessageBubbleSize(false);
    chat->setLimitMessageBubbleSizeVariable("limit");
    // Commands written with ">" are the final activities. The one chosen is stored under the
    // variable named by the final command setting, which the watcher reads as "finalChoice".
    chat->setCommandList(namedList({ { ">Archive <archive>", "" } }));
    chat->setFinalCommand("finalChoice");
    chat->setHistory("chats");
    auto action = chatAction(chat, { turnWorkflow("send", {}) });
    auto stored = KPChatConversation::conversationWithMessages({ said("stored question"), said("stored answer", "Bot") });
    auto watcher = start(action, Dictionary::create({ { "question", Value("Summarize this page") }, { "limit", Value("TrUe") },
                                     { "chats", Value(Array::create({ Value(stored) })) } }));
    RefPtr<KPChatConversationViewController> screen = shownScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settles(*screen, [&] { return screen->chatConversation()->uid() == stored->uid(); }));
    ASSERT_EQ(screen->draftChatConversation()->count(), 1u) << "the input waits in the drafts strip";
    EXPECT_EQ(screen->draftChatConversation()->messageAtIndex(0)->message(), String("Summarize this page"));
    EXPECT_TRUE(screen->draftChatConversation()->messageAtIndex(0)->drafts());
    EXPECT_TRUE(screen->messageText().isEmpty());
    EXPECT_EQ(screen->messageBubbleSizeLimit(), 500) << "the variable's \"true\" in any capitals sets the limit";
    EXPECT_EQ(screen->finalActivityCommandsList()->count(), 1u);

    // The send workflow hands the conversation back unchanged: every message is older than the turn.
    screen->setMessageText("and now?");
    screen->send();
    // No reply is expected, so there is no text to wait for and only the queue is watched.
    ASSERT_TRUE(settles(*screen, [] { return true; }));
    // Sending joins the typed text and the waiting draft into one message with a blank line
    // between them, the typed text first. The conversation therefore grows from two messages to
    // three.
    EXPECT_EQ(textsOf(*screen->chatConversation()),
        (std::vector<std::string> { "stored question", "stored answer", "and now?\n\nSummarize this page" }));

    // Without a refresh workflow a refresh ends at once and the timer stops for good.
    screen->refresh();
    ASSERT_TRUE(settles(*screen, [&] { return !screen->refreshable(); }));

    // A conversation emptied before it is committed leaves the history.
    screen->chatConversation()->clear();
    // The text passed here ends up in the "finalChoice" variable, and the run ends with 0 just as
    // it does after done.
    screen->commit(false, "archive");
    ASSERT_TRUE(ended(*watcher));
    EXPECT_EQ(watcher->result, 0) << watcher->failMessage.utf8();
    EXPECT_EQ(watcher->finalChoice, Value("archive"));
    auto* history = watcher->chats.asArray();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->count(), 0u);
}

TEST_F(ChatRuns, FavouritePromptsAndAutoSavedConversationsGoToTheirVariablesAtOnce)
{
    auto& presenter = scripted();
    auto chat = chatTask();
    chat->setFavoritePrompts("prompts");
    chat->setHistory("chats");
    chat->setAutoSaveConversations(true);
    auto watcher = start(chatAction(chat, { turnWorkflow("send", { addMessage("Echo", "Echo: $(conversation.messages.@lastObject.message)") }) }),
        Dictionary::create({ { "prompts", Value(Array::create({ Value("first prompt"), Value("second prompt") })) } }));
    RefPtr<KPChatConversationViewController> screen = shownScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settles(*screen, [] { return true; }));
    ASSERT_TRUE(screen->favoritePrompts());
    EXPECT_EQ(screen->favoritePrompts()->count(), 2u);
    // The screen's delegate gives access to the variables of the run while it is still going on.
    // The watcher can't be used for this, since it is filled only at the end.
    auto* task = screen->delegate();
    ASSERT_TRUE(task);

    screen->addPromptToFavorites("third prompt");
    auto* prompts = task->chatConversationViewControllerValueForVariable(*screen, "prompts").asArray();
    ASSERT_TRUE(prompts);
    ASSERT_EQ(prompts->count(), 3u);
    // A new favourite goes to the front, ahead of the two given at the start.
    EXPECT_EQ(prompts->at(0), Value("third prompt"));

    // Every change is kept while the chat is still open.
    screen->setMessageText("hello");
    screen->send();
    ASSERT_TRUE(settles(*screen, [&] { return last(*screen) == "Echo: hello"; }));
    auto* history = task->chatConversationViewControllerValueForVariable(*screen, "chats").asArray();
    ASSERT_TRUE(history);
    // The run began without a "chats" variable, so auto-save has created the list. It holds one
    // entry although the conversation changed more than once: later saves replace the earlier
    // copy.
    ASSERT_EQ(history->count(), 1u);
    EXPECT_EQ(textsOf(*history->at(0).as<KPChatConversation>()), (std::vector<std::string> { "hello", "Echo: hello" }));
    screen->cancel();
    ASSERT_TRUE(ended(*watcher));
    EXPECT_EQ(watcher->result, 2);
    EXPECT_TRUE(presenter.presentedAlerts().empty()) << "a saved conversation is closed without asking";

    // Without a variable for them the favourites cannot be kept, and the person is told.
    KPActionDataSource::dataSource()->removeAction(KPActionDataSource::dataSource()->actionByUID(chatActionUID), nullptr);
    watcher = start(chatAction(chatTask(), { turnWorkflow("send", {}) }));
    screen = shownScreen();
    ASSERT_TRUE(screen);
    // The answer is scripted before the alert comes up, so that the alert is closed as soon as it
    // is shown and doesn't hold up the chat.
    presenter.tapActionWithTitle("OK");
    // Called on the delegate directly to reach the refusal, as this chat has no favourites
    // variable.
    screen->delegate()->chatConversationViewControllerCommitFavoritePrompts(*screen, { String("kept?") });
    ASSERT_TRUE(settles(*screen, [&] { return presenter.lastAlert() != nullptr; }));
    EXPECT_EQ(presenter.lastAlert()->message(), String("Unable to store favorite prompts. Unspecified 'favoritePrompts' variable."));
    EXPECT_EQ(presenter.lastAlert()->title(), String("Assistant"));
    screen->cancel();
    ASSERT_TRUE(ended(*watcher));
}

TEST_F(ChatRuns, DoneWithMessagesSelectedAsksWhetherToCommitOnlyThose)
{
    // Both answers start from the same selection, so the difference in the committed texts comes
    // from the answer alone.
    for (const char* answer : { "Yes", "No" }) {
        SCOPED_TRACE(answer);
        // A new presenter for each pass keeps the last alert of the first pass from being taken
        // for that of the second.
        auto presenter = ScriptedPresenter::create();
        Presenter::setCurrent(presenter);
        auto watcher = start(chatAction(chatTask(), { turnWorkflow("send", {}) }));
        RefPtr<KPChatConversationViewController> screen = shownScreen();
        ASSERT_TRUE(screen);
        // The messages are put straight into the conversation, so no workflow runs and nothing but
        // the selection decides what is committed.
        screen->chatConversation()->addMessages({ said("one"), said("two", "Bot"), said("three") });
        screen->messagesViewController()->setSelectionMode(true);
        // An empty contact selects the person's own messages. Here these are "one" and "three",
        // while "two" belongs to "Bot", hence the size of 2 checked next.
        screen->messagesViewController()->selectMessagesForContact(String());
        ASSERT_EQ(screen->selectedMessages().size(), 2u);
        presenter->tapActionWithTitle(answer);
        screen->done();
        ASSERT_TRUE(ended(*watcher));
        ASSERT_TRUE(presenter->lastAlert());
        EXPECT_EQ(presenter->lastAlert()->message(), String("Do you want to commit selected messages only?"));
        auto* committed = watcher->chat.as<KPChatConversation>();
        ASSERT_TRUE(committed);
        EXPECT_EQ(textsOf(*committed), String(answer) == "Yes" ? (std::vector<std::string> { "one", "three" })
                                                               : (std::vector<std::string> { "one", "two", "three" }));
        // Clears the store for the next pass, which adds an action with the same UID.
        KPActionDataSource::dataSource()->removeAction(KPActionDataSource::dataSource()->actionByUID(chatActionUID), nullptr);
    }
}

// The two workflows answer each other without end: a call brings a result, and the result brings
// another call. Only the limit on chained turns stops them, so the counts show exactly where it
// lies.
TEST_F(ChatRuns, FunctionCallsRunOnlyWorkflowsThatTakeArgumentsAndChainAtMostTenTimes)
{
    auto& presenter = scripted();
    auto action = chatAction(chatTask(), {
        turnWorkflow("send", { addMessage("Call", "lookup", KPChatMessage::FunctionCall, "{\"city\": \"Paris\"}") }),
        turnWorkflow("lookup", { addMessage("Result", "Sunny in $(arguments.city)", KPChatMessage::FunctionResult) }, { "conversation", "arguments" }),
    });
    auto watcher = start(action);
    RefPtr<KPChatConversationViewController> screen = shownScreen();
    ASSERT_TRUE(screen);
    auto chain = [&](const char* question) {
        screen->setMessageText(question);
        screen->send();
        return settles(*screen, [] { return true; });
    };
    // Call, result, call, … : the send workflow runs once for the question and once per result, the
    // function once per call, ten of them in all; the calls and results never show.
    ASSERT_TRUE(chain("weather?"));
    // The question itself runs send once. Ten chained turns follow, alternating between lookup and
    // send, which gives five results and five more calls: 1 + 5 = 6 calls. The sixth call is left
    // unanswered.
    EXPECT_EQ(watcher->performedCount("Call"), 6u);
    EXPECT_EQ(watcher->performedCount("Result"), 5u);
    EXPECT_EQ(textsOf(*screen->chatConversation()), std::vector<std::string> { "weather?" });
    // The count starts again with the next question.
    ASSERT_TRUE(chain("and tomorrow?"));
    // The counts are totals for the run: 6 + 6 calls and 5 + 5 results.
    EXPECT_EQ(watcher->performedCount("Call"), 12u);
    EXPECT_EQ(watcher->performedCount("Result"), 10u);
    // Reaching the limit ends the chain quietly, without telling the person.
    EXPECT_TRUE(presenter.presentedAlerts().empty());
    screen->cancel();
    ASSERT_TRUE(ended(*watcher));
    EXPECT_EQ(watcher->result, 2);
}

TEST_F(ChatRuns, AFunctionCallNamingAWorkflowWithoutArgumentsOrWithObjectArgumentsRunsNothing)
{
    // The function is the message text of the call and customData its arguments. A workflow
    // without an "arguments" input gets the same alert as one that doesn't exist, so "secret"
    // can't be started by a call. In the last case the class key sits one level down, under "x",
    // so the check has to look inside nested values.
    struct Case {
        const char* name;
        const char* function;
        const char* customData;
        const char* alert;
    } cases[] = {
        { "no arguments input", "secret", nullptr, "Unable to call function. No 'secret' workflow" },
        { "no such workflow", "missing", nullptr, "Unable to call function. No 'missing' workflow" },
        { "a class in the arguments", "lookup", "{\"x\": {\"$class$\": \"KPAction\"}}", "Unable to call function. Invalid arguments for 'lookup'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto presenter = ScriptedPresenter::create();
        Presenter::setCurrent(presenter);
        auto action = chatAction(chatTask(), {
            turnWorkflow("send", { addMessage("Call", c.function, KPChatMessage::FunctionCall, c.customData) }),
            turnWorkflow("secret", { addMessage("Secret", "ran", KPChatMessage::FunctionResult) }),
            turnWorkflow("lookup", { addMessage("Lookup", "ran", KPChatMessage::FunctionResult) }, { "conversation", "arguments" }),
        });
        auto watcher = start(action);
        RefPtr<KPChatConversationViewController> screen = shownScreen();
        ASSERT_TRUE(screen);
        // Scripted before sending, since the alert comes up during the turn.
        presenter->tapActionWithTitle("OK");
        screen->setMessageText("go");
        screen->send();
        // Waits for the alert as well as for the queue; the counts below mean something only once
        // the call has been turned down.
        ASSERT_TRUE(settles(*screen, [&] { return presenter->lastAlert() != nullptr; }));
        EXPECT_EQ(presenter->lastAlert()->message(), String(c.alert));
        EXPECT_EQ(watcher->performedCount("Secret") + watcher->performedCount("Lookup"), 0u);
        screen->cancel();
        ASSERT_TRUE(ended(*watcher));
        KPActionDataSource::dataSource()->removeAction(KPActionDataSource::dataSource()->actionByUID(chatActionUID), nullptr);
    }
}

TEST_F(ChatRuns, WhereNoScreenCanReachAPersonTheTaskFailsAtOnceWithALogLine)
{
    struct Case {
        const char* name;
        bool presenter;
        int64_t performType;
    } cases[] = {
        { "nothing can be shown", false, 0 },
        { "a background run", true, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case has no presenter at all. The second has one that works, so there the
        // failure comes from the perform type alone.
        Presenter::setCurrent(c.presenter ? RefPtr<Presenter>(ScriptedPresenter::create()) : nullptr);
        // Created before the run starts, so the line logged while the task fails is captured.
        LogCapture log;
        // A zero type passes no arguments at all, which leaves that case an ordinary run.
        auto arguments = c.performType ? Dictionary::create({ { "$actionPerformType", Value(c.performType) } }) : nullptr;
        auto watcher = start(chatAction(chatTask(), { turnWorkflow("send", {}) }), arguments);
        ASSERT_TRUE(ended(*watcher));
        EXPECT_EQ(watcher->result, 1);
        EXPECT_EQ(watcher->failMessage, String("The chat cannot be shown here"));
        EXPECT_TRUE(log.contains("Chat 'Assistant': the chat screen cannot be shown here"));
        EXPECT_FALSE(KPChatConversationViewController::presentedChatConversationViewController());
    }
}

TEST_F(ChatRuns, ClosingTheWindowEndsTheChatAsCancel)
{
    scripted();
    auto watcher = start(chatAction(chatTask(), { turnWorkflow("send", {}) }));
    RefPtr<KPChatConversationViewController> screen = shownScreen();
    ASSERT_TRUE(screen);
    // Posted by hand in place of a real window being closed. The chat has to end by itself after
    // this, as no method of the screen is called.
    NotificationCenter::defaultCenter().post(WindowPresenter::windowDidCloseNotification, Value());
    ASSERT_TRUE(ended(*watcher));
    EXPECT_EQ(watcher->result, 2);
    // A cancelled chat leaves its output variable unset, so a later step can't mistake an
    // abandoned conversation for a committed one.
    EXPECT_FALSE(watcher->chat);
}

// The screen is presented directly and no chat task is involved. The typing tasks run in flows of
// their own and are given no screen, only a contact.
TEST_F(ChatRuns, TypingIndicatorsReachTheShownScreenAndNeverAClosedOne)
{
    auto& presenter = scripted();
    auto typing = [](const char* contact, bool persistent) {
        auto task = KPTask::newTask<KPTask_AddChatContactTypingIndicator>(16);
        task->setContact(contact);
        // The "%@" stays in the message text as written, which is why the texts compared further
        // down contain it unchanged.
        task->setMessage("%@ thinking");
        task->setPersistent(persistent);
        return task;
    };
    auto screen = KPChatConversationViewController::newInstance();
    ASSERT_TRUE(presenter.rootViewController()->presentViewController(screen, false));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen->hasAppeared(); }, std::chrono::seconds(10)));
    // The screen opens a new conversation at start.
    auto conversation = screen->chatConversation();
    conversation->addMessage(KPChatMessage::messageWithMessage("hi"));

    EXPECT_EQ(FlowTest::run(std::vector<RefPtr<KPTask>> { typing("Bot", false), typing("Ann", true), typing("Bot", true) })->outcome.result, 0);
    // The changes reach the conversation through the main loop, so the end of the flow isn't
    // enough to check them. Three messages are expected from "hi" and three indicators, because
    // the two for "Bot" count as one.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return conversation->count() == 3; }, std::chrono::seconds(10)));
    // The newer indicator of a contact takes the place of the older one.
    auto list = conversation->messageList();
    // "Bot" stands before "Ann" although its second indicator came last: the replacement keeps the
    // place of the one it replaces.
    EXPECT_EQ(list[1]->contact(), String("Bot"));
    EXPECT_TRUE(list[1]->typing());
    EXPECT_FALSE(list[1]->temporary()) << "the newer one is persistent";
    EXPECT_EQ(list[2]->contact(), String("Ann"));
    EXPECT_EQ(screen->messagesViewController()->typingMessagesCount(), 2);
    EXPECT_TRUE(screen->messagesViewController()->typingTimerRunning());

    // The contact's reply takes the place of its indicator.
    screen->addMessages({ KPChatMessage::messageWithMessage("answer", "Bot") });
    // The reply takes index 1, where the indicator for "Bot" stood, and the one for "Ann" stays
    // behind it.
    EXPECT_EQ(textsOf(*conversation), (std::vector<std::string> { "hi", "answer", "%@ thinking" }));

    auto remove = KPTask::newTask<KPTask_RemoveChatContactTypingIndicator>(16);
    remove->setContact("Ann");
    EXPECT_EQ(FlowTest::run(std::vector<RefPtr<KPTask>> { remove })->outcome.result, 0);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return conversation->count() == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(screen->messagesViewController()->typingMessagesCount(), 0);
    // The timer runs only while some indicator is left, so removing the last one has to stop it
    // too.
    EXPECT_FALSE(screen->messagesViewController()->typingTimerRunning());

    // Gone from the display, the screen gets nothing from later runs.
    bool dismissed = false;
    screen->dismissViewController(false, [&] { dismissed = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return dismissed; }, std::chrono::seconds(10)));
    EXPECT_FALSE(KPChatConversationViewController::presentedChatConversationViewController());
    EXPECT_EQ(FlowTest::run(std::vector<RefPtr<KPTask>> { typing("Bot", true) })->outcome.result, 0);
    // Empties the main loop first, so that an indicator on its way to the closed screen would have
    // arrived before the count is compared.
    while (RunLoop::main().runOnce()) { }
    EXPECT_EQ(conversation->count(), 2u);

    // A typing task without a contact fails.
    auto nobody = KPTask::newTask<KPTask_AddChatContactTypingIndicator>(16);
    // With this off a failing task doesn't end the action. The check therefore reads the last
    // recorded end and expects its result to be 1.
    nobody->setStopActionOnFail(false);
    presenter.tapActionWithTitle("OK");
    EXPECT_EQ(FlowTest::runOnThread(FlowTest::makeAction({ nobody }))->recorder.ended.back().second, 1);
}

TEST(ChatTaskSettings, StartCommandsFunctionArgumentsAndBubbleLimit)
{
    auto task = KPTask::newTask<KPTask_Chat>(1);
    task->setStartCommands(" newConversation, /help ,\n/help,  greet ");
    // The text is split at commas and line breaks, blanks around the parts are cut off, and empty
    // or repeated parts are dropped. The part between the comma and the line break is empty and
    // the second "/help" is a repeat, so five parts become three.
    EXPECT_EQ(task->startCommandList(), (std::vector<String> { "newConversation", "/help", "greet" }));
    task->setCommandList(namedList({ { "/Help <help>", "" }, { "+Photo <photo>", "" }, { "*Summarize <sum>", "" }, { "^Shorter <short>", "Shorter: $(message)" } }));
    // The flag decides whether the prefix is cut from the names: with true "+Photo <photo>"
    // becomes "Photo <photo>", with false "/Help <help>" keeps its slash.
    auto added = task->commandListForPrefix("+", true);
    ASSERT_EQ(added->count(), 1u);
    EXPECT_EQ(added->at(0).as<KPNamedValue>()->name(), String("Photo <photo>"));
    EXPECT_EQ(task->commandListForPrefix("/", false)->at(0).as<KPNamedValue>()->name(), String("/Help <help>"));

    // Plain texts, numbers and booleans are accepted at any depth shown here, and so is having no
    // arguments. A "$class$" key or an object is refused, also when the object is inside an array.
    struct Arguments {
        const char* name;
        Value value;
        bool valid;
    } arguments[] = {
        { "texts and numbers", Value(Dictionary::create({ { "a", Value("x") }, { "b", Value(2) }, { "c", Value(Array::create({ Value(true) })) } })), true },
        { "nothing", Value(), true },
        { "a class key", Value(Dictionary::create({ { "$class$", Value("KPAction") } })), false },
        { "an object", Value(Array::create({ Value(make<KPChatMessage>()) })), false },
    };
    for (const auto& a : arguments)
        EXPECT_EQ(KPTask_Chat::areValidFunctionArguments(a.value), a.valid) << a.name;

    struct History {
        const char* written;
        const char* read;
    } histories[] = { { "chats", "chats" }, { "+chats", "chats" }, { "  +chats\t", "chats" }, { "++chats", "+chats" }, { "", "" } };
    for (const auto& h : histories) {
        task->setHistory(h.written);
        EXPECT_EQ(task->historyVariableName(), String(h.read)) << h.written;
    }

    // The three workflows, in order, with "" where unset.
    task->setWorkflowUID("s");
    task->setCommandWorkflowUID("c");
    auto uids = task->workflowUIDs();
    ASSERT_EQ(uids->count(), 3u);
    EXPECT_EQ(uids->at(0), Value("s"));
    // Index 1 belongs to the refresh workflow, which isn't set here. Its place is kept, so the
    // command workflow stays at index 2.
    EXPECT_EQ(uids->at(1), Value(""));
    EXPECT_EQ(uids->at(2), Value("c"));
}
