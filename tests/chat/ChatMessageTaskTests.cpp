/*
 * Runs the task that adds a message to a chat conversation and checks its result, its output
 * variable and the conversation afterwards. Each run wraps one task in an action, passes it a
 * dictionary of variables and gathers what happened into an Outcome. Two tables of cases cover the
 * failures and the sources of text, picture, conversation, date and custom data; a last test
 * covers the flags and the type. The clock is frozen for each test, so a message without its own
 * date has a known one.
 */
#include "ChatTestSupport.h"
#include "chat/KPChatConversation.h"
#include "chat/KPTask_AddChatMessage.h"
#include "engine/KPRuntimeActionContext.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/FlowTestSupport.h"
#include "utilities/KPImageValueHolder.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Runs one Add Chat Message task over the variables given (its input is "input", its output "added"),
// where nothing can be shown: a failure's message goes to the action's log.
class AddChatMessageRuns : public FlowTest {
public:
    // Members are initialized before the constructor body runs, so performedAt is ready here. The
    // frozen clock lets the tests compare message dates exactly; the destructor gives the system
    // clock back to later tests.
    AddChatMessageRuns() { Clock::useVirtualTime(performedAt); }
    ~AddChatMessageRuns() override { Clock::useSystemTime(); }

    // The result is 0 for success and 1 for failure. The initial -1 means the run never ended, so
    // it cannot be mistaken for either.
    struct Outcome {
        int64_t result { -1 };
        String failMessage;
        Value added;
        bool logged { false };
    };
    // Fixes the variable names the tests work with: the conversation is looked up in "chat", the
    // input in "input", and the new message is stored in "added".
    static RefPtr<KPTask_AddChatMessage> task(const char* message)
    {
        auto task = KPTask::newTask<KPTask_AddChatMessage>(1);
        task->setConversation("chat");
        task->setMessage(message);
        task->setLocalInVariable("input");
        task->setLocalOutVariable("added");
        return task;
    }
    static Outcome perform(const RefPtr<KPTask_AddChatMessage>& task, RefPtr<Dictionary> variables)
    {
        auto action = makeAction({ task });
        // Logging is switched on before the run, because the log is read afterwards to see whether
        // it holds the failure message.
        action->setEnableLog(true);
        auto run = FlowTest::run(action, variables.get());
        Outcome outcome;
        outcome.result = run->recorder.ended.empty() ? -1 : run->recorder.ended.back().second;
        outcome.failMessage = run->context->failMessage();
        outcome.added = run->variable("added");
        // True only if there is a failure message and the task's log contains it, so a successful
        // run leaves it false.
        outcome.logged = !outcome.failMessage.isEmpty() && task->postLog().contains(outcome.failMessage);
        return outcome;
    }
    static RefPtr<KPImageValueHolder> picture()
    {
        return KPImageValueHolder::holderWithImage(Image::create(Bitmap::create(4, 3), 1));
    }

    const Date performedAt { utc(2026, 5, 6, 7, 8) };
};

} // namespace

TEST_F(AddChatMessageRuns, EachFailureEndsWithItsMessageInTheLogAndAddsNothing)
{
    // With conversationInVariable set, "chat" holds a real conversation and the case's own chat
    // value is ignored. Otherwise that value is stored, which is how a missing or wrong
    // conversation is tried.
    struct Case {
        const char* name;
        const char* message;
        const char* customData;
        bool conversationInVariable;
        Value chat;
        Value input;
        const char* failure;
    } cases[] = {
        { "the variable is not set", "hi", nullptr, false, Value(), Value(), "No chat conversation" },
        { "the variable holds a text", "hi", nullptr, false, Value("a chat"), Value(), "No chat conversation" },
        { "a list without a conversation", "hi", nullptr, false, Value(Array::create({ Value("a"), Value(int64_t(2)) })), Value(), "No chat conversation" },
        { "no text and a number as input", "", nullptr, true, Value(), Value(int64_t(42)), "No message text or image" },
        { "the text expands to nothing", "$(nothing)", nullptr, true, Value(), Value(), "No message text or image" },
        { "custom data that is no JSON", "hi", "{\"a\": ", true, Value(), Value(), "Unable to parse Custom Data: " },
        { "custom data that expands to nothing", "hi", "$(nothing)", true, Value(), Value(), "Unable to parse Custom Data: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh conversation holding one message, so anything added by a
        // failed run would show up in the final comparison.
        auto conversation = KPChatConversation::conversationWithMessages({ said("earlier") });
        auto add = task(c.message);
        if (c.customData)
            add->setCustomData(c.customData);
        auto variables = Dictionary::create();
        variables->set("chat", c.conversationInVariable ? Value(conversation) : c.chat);
        // An empty input is left out of the dictionary, so the task meets a variable that does not
        // exist.
        if (c.input)
            variables->set("input", c.input);
        auto outcome = perform(add, variables);
        EXPECT_EQ(outcome.result, 1);
        // Only the beginning is compared, because the custom data message may go on after its
        // colon with details of the parse error.
        EXPECT_TRUE(outcome.failMessage.startsWith(c.failure)) << outcome.failMessage.utf8();
        EXPECT_TRUE(outcome.logged) << "the message reaches the action's log";
        EXPECT_FALSE(outcome.added.as<KPChatMessage>());
        EXPECT_EQ(textsOf(*conversation), std::vector<std::string> { "earlier" });
    }
}

TEST_F(AddChatMessageRuns, TheMessageTakesItsTextPictureConversationDateFlagsAndDataFromWhereTheTaskSays)
{
    Date written = utc(2025, 12, 24, 18, 0);
    // The first fields say what the task is given, the rest what the added message must hold. An
    // input can supply text or a picture, directly or inside a list. Custom data "{}" gives 0
    // entries, the object with "city" and "n" gives 2, and "[1]" parses but is no object, so it
    // adds none and the run still succeeds.
    struct Case {
        const char* name;
        const char* message;
        Value input;
        bool conversationSecondInList;
        Value date;
        const char* customData;
        // What the added message holds.
        const char* text;
        bool hasImage;
        Date dated;
        size_t customEntries;
    } cases[] = {
        { "the input as text", "", Value("from the input"), false, Value(), nullptr, "from the input", false, performedAt, 0 },
        { "a picture as input", "", Value(picture()), false, Value(), nullptr, "", true, performedAt, 0 },
        { "a list holding a picture as input", "", Value(Array::create({ Value(picture()) })), false, Value(), nullptr, "", true, performedAt, 0 },
        { "text and a picture", "said $(who)", Value(picture()), false, Value(), nullptr, "said Bot", true, performedAt, 0 },
        { "the conversation second in a list", "hi", Value(), true, Value(), nullptr, "hi", false, performedAt, 0 },
        { "a date variable holding a date", "hi", Value(), false, Value(written), nullptr, "hi", false, written, 0 },
        { "a date variable holding a text", "hi", Value(), false, Value("yesterday"), nullptr, "hi", false, performedAt, 0 },
        { "an empty JSON object", "hi", Value(), false, Value(), "{}", "hi", false, performedAt, 0 },
        { "a JSON object with macros", "hi", Value(), false, Value(), "{\"city\": \"$(who)\", \"n\": 2}", "hi", false, performedAt, 2 },
        { "a JSON list is not custom data", "hi", Value(), false, Value(), "[1]", "hi", false, performedAt, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto conversation = KPChatConversation::conversationWithMessages({ said("earlier") });
        auto add = task(c.message);
        // The contact is expanded like the text: with "who" set to "Bot", "$(who)" becomes "Bot"
        // and "said $(who)" becomes "said Bot".
        add->setContact("$(who)");
        // Names a variable, not a date. Only two cases set it, and only one to a real date; in the
        // others, missing or holding a text, the message gets the time of the run.
        add->setDate("when");
        if (c.customData)
            add->setCustomData(c.customData);
        auto variables = Dictionary::create({ { "who", Value("Bot") } });
        // The list starts with a text, so the task has to look past the first entry to find the
        // conversation.
        variables->set("chat", c.conversationSecondInList ? Value(Array::create({ Value("not this"), Value(conversation) })) : Value(conversation));
        if (c.input)
            variables->set("input", c.input);
        if (c.date)
            variables->set("when", c.date);
        auto outcome = perform(add, variables);
        ASSERT_EQ(outcome.result, 0) << outcome.failMessage.utf8();
        ASSERT_EQ(conversation->count(), 2u);
        // Index 0 is still "earlier"; the new message is appended after it.
        RefPtr<KPChatMessage> message = conversation->messageAtIndex(1);
        EXPECT_EQ(outcome.added.as<KPChatMessage>(), message.get()) << "the added message is the output";
        EXPECT_EQ(message->message().utf8(), std::string(c.text));
        EXPECT_EQ(message->image() != nullptr, c.hasImage);
        EXPECT_EQ(message->contact(), String("Bot"));
        EXPECT_EQ(message->date(), c.dated);
        EXPECT_EQ(message->customData()->count(), c.customEntries);
        if (c.customEntries)
            EXPECT_EQ(message->customData()->get("city"), Value("Bot"));
        EXPECT_EQ(message->type(), KPChatMessage::Message);
    }
}

TEST_F(AddChatMessageRuns, TheTaskSetsBothDraftFlagsLikedAndTheTypeOnAMessageOfThePerson)
{
    auto conversation = make<KPChatConversation>();
    // Neither a contact nor an input is given. The text alone is enough for a message, and without
    // a contact it counts as the person's own.
    auto add = task("/translate");
    add->setDraft(true);
    add->setDrafts(true);
    add->setLiked(true);
    add->setType(KPChatMessage::FunctionResult);
    auto outcome = perform(add, Dictionary::create({ { "chat", Value(conversation) } }));
    ASSERT_EQ(outcome.result, 0) << outcome.failMessage.utf8();
    ASSERT_EQ(conversation->count(), 1u);
    auto message = conversation->messageAtIndex(0);
    EXPECT_TRUE(message->draft());
    EXPECT_TRUE(message->drafts()) << "set after draft, which clears it";
    EXPECT_TRUE(message->liked());
    EXPECT_EQ(message->type(), KPChatMessage::FunctionResult);
    EXPECT_TRUE(message->isFromMe());
    // The task's title follows the chosen message type.
    EXPECT_EQ(add->displayTitle(), String("Add Chat Function Result"));
}
