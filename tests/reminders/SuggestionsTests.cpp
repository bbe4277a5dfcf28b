/*
 * Checks how a reminder's title becomes a list of proposed actions, from cutting the title into
 * names, tokens and query arguments to the delayed search that reports to a delegate. The fixture
 * writes a small catalogue to disk, builds an engine over it and turns the answers into short text
 * lines that tests can compare. Direct calls cover matching and ranking; discovery tests move a
 * virtual clock, drain the main loop and then wait for the background work. Other tests add a slow
 * provider to check who waits for it, and the last one asks the shipped catalogue the same kind of
 * questions.
 */
#include "RemindersTestSupport.h"

#include "calendar/ItemDateComponents.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "engine/KPTask.h"
#include "model/KPActionIcon.h"
#include "engine/KPTasks.h"
#include "runtime/Dictionary.h"
#include "net/URL.h"
#include "reminders/KPReminderActionSuggestion.h"
#include "reminders/KPReminderActionSuggestions.h"
#include "reminders/KPReminderActionSuggestionsProvider.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "support/VirtualClock.h"
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using Provider = KPReminderActionSuggestionsProvider;

// These parsing helpers are static, so the test needs neither a catalogue nor an engine and runs
// without the fixture below.
TEST(SuggestionWordsTest, ContactNamesTokensAndTitles)
{
    struct NameCase {
        const char* title;
        const char* word;
        uint32_t maxWords;
        const char* name; // null: none
    };
    // A limit of 0 means no limit: after "Call", a limit of 2 keeps "anna smith" while 0 also
    // keeps "tomorrow". Names come back in lower case and without punctuation, so "Bob, now" gives
    // "bob now". A word found only inside a longer one, as in "recall bob", gives no name at all,
    // and neither does a title that ends with the word.
    const NameCase names[] = {
        { "Call Anna Smith tomorrow", "call", 2, "anna smith" },
        { "Call Anna Smith tomorrow", "call", 0, "anna smith tomorrow" },
        { "call", "call", 2, nullptr },
        { "  call  ", "call", 0, nullptr },
        // The name follows the first occurrence of the word, here inside "Recall".
        { "Recall call bob", "call", 0, "call bob" },
        { "recall bob", "call", 0, nullptr },
        { "email: Bob, now", "email", 2, "bob now" },
        { "", "call", 0, nullptr },
    };
    for (const auto& testCase : names) {
        String name = Provider::contactNameForString(testCase.title, testCase.word, testCase.maxWords);
        EXPECT_EQ(orNull(name), testCase.name ? String(testCase.name) : String("<null>")) << testCase.title;
    }
    // The words are tried in a fixed order: "call" before "sms", whatever a set would do.
    EXPECT_EQ(Provider::contactNameForString("sms call anna"), String("anna"));
    // Without a word argument the provider goes through its own list, which holds "message" as
    // well as "call" and "sms".
    EXPECT_EQ(Provider::contactNameForString("message Bob"), String("bob"));

    // The blank after the comma makes a piece of its own, so two words give three tokens; code
    // that walks the tokens has to expect empty ones.
    EXPECT_EQ(Provider::tokenWordsForString("a, b"), (std::vector<String> { "a", "", "b" })) << "empty pieces stay";
    // An empty title gives no tokens, not a single empty one.
    EXPECT_TRUE(Provider::tokenWordsForString("").empty());

    struct TitleCase {
        const char* title;
        std::vector<std::pair<String, Value>> entries;
    };
    // The part before the question mark becomes the action name and the part behind it the
    // arguments, with escapes such as %20 decoded. A query without an equals sign is one plain
    // input, stored under both "$in" and "action_in". Of the five pairs in the last row only
    // "text" gets through, as the other four keys start with "$" or carry a scope prefix such as
    // "a:" or "s:".
    const TitleCase titles[] = {
        { "Plain title", { { "$$$actionName$$$", Value("Plain title") } } },
        { "Share?text=hello%20there", { { "text", Value("hello there") }, { "$$$actionName$$$", Value("Share") } } },
        { "Share?hello world",
            { { "$in", Value("hello world") }, { "action_in", Value("hello world") }, { "$$$actionName$$$", Value("Share") } } },
        // A shared list's title sets only what a link may: no engine or outer-scope variables.
        { "Share?text=hi&$glance=x&$actionPerformType=4&a:count=3&s:key=1",
            { { "text", Value("hi") }, { "$$$actionName$$$", Value("Share") } } },
    };
    // The count is compared before the entries because a lookup of the expected keys alone would
    // not notice an extra one, such as a "$glance" that should have been dropped.
    for (const auto& testCase : titles) {
        auto parsed = Provider::parseTitle(testCase.title);
        EXPECT_EQ(parsed->count(), testCase.entries.size()) << testCase.title;
        for (const auto& [key, value] : testCase.entries)
            EXPECT_EQ(parsed->get(key), value) << testCase.title << " " << key.utf8();
    }
}

// Builds an action with the two things the engine matches on: the short identifier, by which fixed
// proposals find their action, and the accepted types, by which an action is scored for what the
// title contains. With the default empty types, an action can still be proposed by its identifier
// or its words.
RefPtr<KPAction> catalogueAction(const char* shortUID, const char* name, const char* accepts = "", const char* tags = "")
{
    auto action = KPAction::actionWithUid(String("CAT-") + shortUID, name, nullptr, 0);
    action->setShortUID(shortUID);
    action->setAcceptFileExtensions(accepts);
    action->setTags(tags);
    return action;
}

// A catalogue of the data files' short identifiers and a few typed actions, with reminders to ask about.
class SuggestionsTest : public RemindersTest::RemindersTest, public KPReminderActionSuggestionsDelegate {
protected:
    // The photo actions stand before the email ones here, so the sorted order that the tests
    // expect has to come from the engine and not from the file.
    SuggestionsTest()
    {
        auto entries = Array::create();
        for (const auto& action : std::vector<RefPtr<KPAction>> {
                 catalogueAction("call", "Call", "com.61lanterns.orvex.phone-number"),
                 catalogueAction("callContact", "Call Contact", "com.61lanterns.orvex.contact-name"),
                 catalogueAction("takePhoto", "Take Photo"),
                 catalogueAction("takeSelfie", "Take Selfie"),
                 catalogueAction("email", "Email", "com.61lanterns.orvex.email-address"),
                 catalogueAction("emailContact", "Email Contact", "com.61lanterns.orvex.contact-name"),
                 catalogueAction("sms", "Message", "com.61lanterns.orvex.phone-number"),
                 catalogueAction("smsContact", "Message Contact"),
                 catalogueAction("searchDefault", "Search the Web", "public.plain-text"),
                 catalogueAction("bookmarkURL", "Bookmark", "public.url"),
                 catalogueAction("agenda", "Add to Agenda", "com.61lanterns.orvex.date,public.plain-text"),
                 catalogueAction("route", "Route There", "com.61lanterns.orvex.address"),
             })
            entries->append(Value(KPActionDirectoryEntry_Action::actionWithAction(action)));
        // The folder has to exist before the file is written into it.
        std::filesystem::create_directories(KPActionDirectory::userActionDirectoryFolder().utf8());
        EXPECT_TRUE(KPActionDirectory::storeActionDirectoryEntries(
            *entries, KPActionDirectory::userActionDirectoryFolder() + "/" + KPActionDirectory::fileForMainActionDirectory()));
        // The directory is made only after the entries have been stored under the user's folder,
        // so that it finds them whether it reads them at once or later.
        m_engine = make<KPReminderActionSuggestions>(make<KPActionDirectory>());
        m_home = makeList("Home");
    }
    // The fixture is itself the delegate in the discovery test, so the engine must forget it
    // before its members go; a late delivery would otherwise reach a destroyed object.
    ~SuggestionsTest() override { m_engine->setDelegate(nullptr); }

    KPReminderActionSuggestionList suggest(const char* title, KPReminder* reminder = nullptr)
    {
        return m_engine->actionSuggestionsForReminder(reminder, title, m_home.get());
    }
    // Writes each suggestion as its name, its priority and, if it has one, its input in angle
    // brackets: "Call Contact 50 <anna smith>". A suggestion without arguments or without "$in"
    // ends after the number, as in "Call 1". The order of the list is kept, so comparing two
    // summaries also compares the ranking.
    static std::vector<std::string> summary(const KPReminderActionSuggestionList& suggestions)
    {
        std::vector<std::string> lines;
        for (const auto& suggestion : suggestions) {
            std::string line = suggestion->name().utf8() + " " + std::to_string(suggestion->priority());
            if (suggestion->arguments() && suggestion->arguments()->get("$in"))
                line += " <" + suggestion->arguments()->get("$in").description().utf8() + ">";
            lines.push_back(line);
        }
        return lines;
    }
    // The computation runs off the main thread, so the record is kept under a lock and holds plain
    // text, which the test can read without touching the suggestions themselves.
    void reminderActionSuggestionsAvailable(KPReminderActionSuggestions&, const KPReminderActionSuggestionList& suggestions) override
    {
        std::lock_guard lock(m_deliveredLock);
        m_delivered.push_back(summary(suggestions));
    }
    // Returns a copy made under the lock, so a caller can go through it while another delivery is
    // being added.
    std::vector<std::vector<std::string>> delivered()
    {
        std::lock_guard lock(m_deliveredLock);
        return m_delivered;
    }

    RefPtr<KPReminderActionSuggestions> m_engine;
    RefPtr<KPCalendar> m_home;
    std::mutex m_deliveredLock;
    std::vector<std::vector<std::string>> m_delivered;
};

TEST_F(SuggestionsTest, WhatTitlesPropose)
{
    struct Case {
        const char* title;
        std::vector<std::string> expected;
    };
    // Priority 50 marks a fixed proposal here, 20 and 21 an action scored for a type it accepts,
    // and 1 a basic action without input. "Call Anna Smith tomorrow" shows three of these at once:
    // the fixed contact call takes two words, the scored email contact takes all three, and
    // "tomorrow" is read as a date for the agenda.
    const Case cases[] = {
        // The basic actions, by name, with nothing to run them with.
        { "", { "Call 1", "Call Contact 1", "Email 1", "Email Contact 1", "Message 1", "Message Contact 1", "Take Photo 1", "Take Selfie 1" } },
        // The fixed proposal wins over the same action scored for its contact name.
        // Scored, a contact name has no word limit.
        { "Call Anna Smith tomorrow",
            { "Call Contact 50 <anna smith>", "Email Contact 20 <anna smith tomorrow>", "Add to Agenda 21 <>", "Call 1" } },
        { "call", { "Call 1", "Call Contact 1" } },
        { "research paper", { "Search the Web 50 <paper>" } },
        { "Research Paper", { "Search the Web 50 <Paper>" } },
        { "mail mailto:bob@example.com", { "Email 20 <bob@example.com>" } },
        { "read https://example.com/a", { "Bookmark 50 <https://example.com/a>" } },
    };
    for (const auto& testCase : cases) {
        auto result = suggest(testCase.title);
        auto lines = summary(result);
        // Only the empty title is compared as a whole list, order included. The other rows name
        // the lines that must be present and leave room for further proposals.
        if (std::string(testCase.title).empty()) {
            EXPECT_EQ(lines, testCase.expected);
            continue;
        }
        SCOPED_TRACE(testCase.title);
        for (const auto& line : testCase.expected) {
            // An expected line that ends in "<>" has an input whose text is left open, here the
            // date made of "tomorrow". The two brackets are cut off and the rest is compared as a
            // prefix, so "Add to Agenda 21 <>" matches any line that starts with "Add to Agenda 21
            // ".
            if (line.ends_with("<>")) {
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.starts_with(line.substr(0, line.size() - 2)); }))
                    << line;
                continue;
            }
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " in " << ::testing::PrintToString(lines);
        }
        // Starts at 1 because each item is compared with the one before it; equal priorities are
        // allowed, and a list of one or none passes.
        for (size_t index = 1; index < result.size(); ++index)
            EXPECT_GE(result[index - 1]->priority(), result[index]->priority()) << "best first";
    }
    EXPECT_EQ(summary(suggest("call")).size(), 2u) << "no name after the word: only the scored word matches";
    // Compared as a whole list, which shows that no third proposal appears for a mail link. Both
    // lines have priority 20, so the name decides the order, and the email action gets the bare
    // address without "mailto:".
    auto mail = summary(suggest("mail mailto:bob@example.com"));
    // The scored bookmark takes any link; the fixed proposal leaves mail links out.
    EXPECT_EQ(mail, (std::vector<std::string> { "Bookmark 20 <mailto:bob@example.com>", "Email 20 <bob@example.com>" }));
}

TEST_F(SuggestionsTest, ScoringUserActionsTheReminderAndTheLimit)
{
    // A user action for reminders that shares one word with the title and accepts none of the types.
    auto water = KPAction::actionWithUid("USER-WATER", "Water plants", nullptr, 0);
    // This tag is what opens a user action to reminders; the second action gets none and must stay
    // out of the result.
    water->setTags("reminder,priority-reminder");
    auto untagged = KPAction::actionWithUid("USER-OTHER", "Water the lawn", nullptr, 0);
    auto store = KPActionDataSource::dataSource();
    store->addAction(water, nullptr);
    store->addAction(untagged, nullptr);
    auto result = suggest("plants outside");
    // The result is the user action alone: none of the catalogue's actions matches "plants
    // outside", and basic actions are not added to fill the list.
    ASSERT_EQ(summary(result), (std::vector<std::string> { "Water plants 11" }));
    EXPECT_TRUE(result[0]->custom());
    EXPECT_FALSE(result[0]->fine());

    // The reminder's due date is the date when the title has none.
    auto due = addReminder(m_home, "Pay rent", [](KPReminder& r) { r.setDueDateComponents(ItemDateComponents::dateOnly(2026, 7, 1)); });
    // The title is the same in both calls, so the reminder's due date is the only thing that can
    // bring in the agenda action: with the reminder it is proposed with a date as input, without
    // it the list is empty.
    auto agenda = suggest("Pay rent", due.get());
    ASSERT_FALSE(agenda.empty());
    EXPECT_EQ(agenda[0]->name(), String("Add to Agenda"));
    EXPECT_EQ(agenda[0]->priority(), 21u);
    EXPECT_TRUE(agenda[0]->arguments()->get("$in").isDate());
    EXPECT_TRUE(suggest("Pay rent").empty()) << "no date without the reminder";

    // Two typed actions get their own inputs; the query's arguments reach each.
    auto typed = suggest("call 030 1234567 at 10 Downing Street, London?note=x");
    // The title holds a phone number, an address and a query. The call action must get just the
    // number, not the rest of the sentence, and the note from the query must reach the scored
    // proposals beside their own input.
    std::vector<std::string> lines = summary(typed);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Call 21 <030 1234567>"), lines.end()) << ::testing::PrintToString(lines);
    for (const auto& suggestion : typed) {
        // The fixed proposals carry their input alone.
        if (suggestion->priority() != 50)
            EXPECT_EQ(suggestion->arguments()->get("note"), Value("x")) << suggestion->name().utf8();
    }

    // Eight basic actions match the empty title, as the test above shows, so a limit of 3 has
    // something to cut.
    m_engine->setMaxActionSuggestionsCount(3);
    EXPECT_EQ(suggest("").size(), 3u);

    // Equality follows the action's uid, and the arguments once the engine has compared them.
    auto a = KPReminderActionSuggestion::suggestionWithAction(water, Dictionary::create({ { "$in", Value("a") } }), 1, false);
    auto b = KPReminderActionSuggestion::suggestionWithAction(water, Dictionary::create({ { "$in", Value("b") } }), 5, true);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    // Setting the flag on one side is enough to make the comparison look at the arguments, and "a"
    // and "b" then differ.
    a->setIncludeArgumentsToEquals(true);
    EXPECT_FALSE(a->isEqual(*b));
    // The store comes from a static accessor, not from the fixture, so the actions are taken out
    // again before another test can be offered them.
    store->removeAction(water, nullptr);
    store->removeAction(untagged, nullptr);
}

// Discovery waits for a pause of half a second in typing, computes off the main thread and reaches
// the delegate; a reminder with an action starts none.
TEST_F(SuggestionsTest, DiscoveryWaitsForAPauseInTyping)
{
    // With a virtual clock the pauses pass without real waiting, and the test decides exactly how
    // much time lies between two changes.
    VirtualClock clock(utc(2026, 5, 6, 10));
    m_engine->setDelegate(this);
    auto reminder = addReminder(m_home, "Draft");
    m_engine->reminderChanged(reminder, "research", m_home);
    EXPECT_TRUE(m_engine->isWaiting());
    // 400 ms is short of the half second. The next change starts the pause anew, so after another
    // 400 ms the search has still not begun, although 800 ms have passed since the first title.
    // The last 200 ms bring the pause to 600 ms and let it start.
    Clock::advance(std::chrono::milliseconds(400));
    drainMainLoop();
    m_engine->reminderChanged(reminder, "research cats", m_home);
    Clock::advance(std::chrono::milliseconds(400));
    drainMainLoop();
    EXPECT_TRUE(delivered().empty()) << "typing went on";
    Clock::advance(std::chrono::milliseconds(200));
    drainMainLoop();
    // The virtual clock only starts the computation; it then runs on a thread of its own, so its
    // result has to be waited for in real time.
    ASSERT_TRUE(waitUntil([&] { return !delivered().empty(); }));
    // The first delivery is already the one for the later title: "research" alone was replaced
    // before it could be computed.
    EXPECT_EQ(delivered().front(), (std::vector<std::string> { "Search the Web 50 <cats>" }));

    // Ends any discovery left from above, so that the next check of isWaiting() can only be about
    // the reminder that has an action.
    m_engine->stopDiscoverySuggestions();
    EXPECT_FALSE(m_engine->isWaiting());
    reminder->setAction(KPAction::actionWithUid("reminder:X", "Attached", nullptr, -1));
    m_engine->reminderChanged(reminder, "research dogs", m_home);
    EXPECT_FALSE(m_engine->isWaiting()) << "a reminder with an action gets no proposals";
    reminder->setAction(nullptr);
}

// The computation under way while the process exits: long enough that an exit which does not wait for
// it ends the process first.
class SlowProvider final : public KPReminderActionSuggestionsProvider {
public:
    // Keeps a reference to the caller's flag, so the flag must outlive each computation that may
    // still run; the log path is the provider's own copy.
    SlowProvider(std::atomic<bool>& started, std::string log)
        : m_started(started)
        , m_log(std::move(log))
    {
    }
    KPReminderActionSuggestionList actionSuggestionsForReminder(KPReminder*, const String&, KPCalendar*) override
    {
        // The flag goes up before the sleep and the text is written after it. A test that sees the
        // flag therefore knows the work is under way and unfinished, and the text in the log
        // proves that somebody waited for its end.
        m_started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::ofstream(m_log, std::ios::app) << "computed";
        return {};
    }

private:
    std::atomic<bool>& m_started;
    std::string m_log;
};

// The process's exit waits for the computation under way, even while a screen still holds the engine:
// otherwise the computation would read the catalogue and the store as the exit destroys them.
TEST_F(SuggestionsTest, TheProcessExitWaitsForTheComputationUnderWay)
{
    // The process that exits is this program started again, as a forked one cannot start threads under
    // the thread checker; it writes where this one reads, named by the environment it inherits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char* logVariable = "ORVEX_TEST_SUGGESTIONS_LOG";
    TemporaryDirectory folder;
    const char* inherited = std::getenv(logVariable);
    // The restarted process runs this test from the top and makes a temporary folder of its own.
    // If it wrote there, the first process would find nothing, so a path that is already in the
    // environment wins over the new folder.
    std::string log = inherited && *inherited ? std::string(inherited) : (folder.path() / "log").string();
    // Set before EXPECT_EXIT starts the second process, as that process gets the environment as it
    // is at its start.
    ScopedEnvironment logName(logVariable, log);
    EXPECT_EXIT(
        {
            VirtualClock clock(utc(2026, 5, 6, 10));
            static std::atomic<bool> started { false };
            RefPtr<KPReminderActionSuggestions> engine = KPReminderActionSuggestions::actionSuggestions();
            engine->setMaxActionSuggestionsCount(1000);
            engine->registerProvider(make<SlowProvider>(started, log));
            // The screen that asked is still shown when the process exits.
            static auto* screen = new RefPtr<KPReminderActionSuggestions>(engine);
            (*screen)->startDiscoverySuggestions(nullptr, "Draft", m_home);
            Clock::advance(std::chrono::milliseconds(500));
            drainMainLoop();
            waitUntil([] { return started.load(); });
            std::exit(started ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    // Reached in the first process alone, since the restarted one ends inside the statement above.
    // An exit that did not wait would leave the log empty.
    EXPECT_EQ(OrvexTest::readFile(log), "computed");
}

// A reminders screen that goes waits for the computation under way, so that a process whose screens are
// gone has none reading what it tears down.
TEST_F(SuggestionsTest, AScreenThatGoesWaitsForTheComputationUnderWay)
{
    VirtualClock clock(utc(2026, 5, 6, 10));
    TemporaryDirectory folder;
    std::string log = (folder.path() / "log").string();
    // The provider below refers to this local flag, so the computation must be over and the
    // provider removed before the test returns.
    std::atomic<bool> started { false };
    RefPtr<KPReminderActionSuggestions> engine = KPReminderActionSuggestions::actionSuggestions();
    auto slow = make<SlowProvider>(started, log);
    engine->registerProvider(slow);
    // Remembered because the engine comes from actionSuggestions() and is not the fixture's; the
    // old limit is put back at the end.
    uint32_t limit = engine->maxActionSuggestionsCount();
    engine->setMaxActionSuggestionsCount(1000);
    {
        // The inner block exists to end the screen's life at a known point, after the computation
        // has started and while it still sleeps.
        RefPtr<KPRemindersViewController> screen = KPRemindersViewController::controllerForCalendar(m_home, dataSource());
        screen->view();
        engine->startDiscoverySuggestions(nullptr, "Draft", m_home);
        Clock::advance(std::chrono::milliseconds(500));
        drainMainLoop();
        EXPECT_TRUE(waitUntil([&] { return started.load(); }));
    }
    // The test has not waited for the engine itself yet, so the text can be here only because the
    // end of the screen did.
    EXPECT_EQ(OrvexTest::readFile(log), "computed");
    // Comes before the provider is removed, so that no computation still uses it or the local flag
    // behind it.
    engine->waitForComputations();
    engine->removeProvider(*slow);
    engine->setMaxActionSuggestionsCount(limit);
}

} // namespace

namespace {

using ShippedCatalogueTest = RemindersTest::RemindersTest;

// Gives a readable text even for a suggestion without an action, so a failed comparison shows what
// was found instead of reading through a null pointer.
std::string suggestedShortUID(const RefPtr<KPReminderActionSuggestion>& suggestion)
{
    return suggestion->action() ? suggestion->action()->shortUID().utf8() : std::string("(none)");
}

} // namespace

// The catalogue that ships holds an action for every fixed proposal, made of task classes that exist.
TEST_F(ShippedCatalogueTest, EveryFixedProposalHasItsAction)
{
    // No entries are stored first, unlike in the fixture above, so the directory answers from the
    // catalogue that ships.
    auto catalogue = make<KPActionDirectory>();
    const char* shortUIDs[] = { "call", "callContact", "skypeContact", "email", "emailContact", "sms", "smsContact", "takePhoto",
        "takeSelfie", "searchDefault", "bookmarkURL" };
    // Each step asserts what the next one reads through: the entry, its action, the action's tasks
    // and at least one task. The trace names the identifier whose entry is broken.
    for (const char* shortUID : shortUIDs) {
        SCOPED_TRACE(shortUID);
        auto entry = catalogue->actionDirectoryEntryForShortUID(shortUID);
        ASSERT_TRUE(entry);
        RefPtr<KPAction> action = entry->action();
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->runtimeTasks());
        RefPtr<Array> tasks = action->runtimeTasks()->tasks();
        ASSERT_TRUE(tasks && tasks->count() > 0);
        // An element that is not a task gives null here and stops the test before its class name
        // is read.
        for (const Value& element : tasks->items()) {
            auto* task = element.as<KPTask>();
            ASSERT_TRUE(task);
            EXPECT_TRUE(task->className().startsWith("KPTask_")) << task->className().utf8();
        }
    }

    auto engine = make<KPReminderActionSuggestions>(catalogue);
    auto list = makeList("Home");
    std::vector<std::string> basics;
    for (const auto& suggestion : engine->actionSuggestionsForReminder(nullptr, "", list.get()))
        basics.push_back(suggestedShortUID(suggestion));
    // Of one priority, by name.
    EXPECT_EQ(basics, (std::vector<std::string> { "call", "callContact", "email", "emailContact", "sms", "smsContact", "takePhoto", "takeSelfie" }));

    struct Case {
        const char* title;
        const char* shortUID;
        const char* input;
    };
    // Each title pairs a trigger word with an input. Contact names arrive in lower case, "Bob Lee"
    // as "bob lee", while a search text or a link is expected as it was typed.
    for (const Case& test : { Case { "call Anna", "callContact", "anna" }, Case { "skype Bob Lee", "skypeContact", "bob lee" },
             Case { "email Carol", "emailContact", "carol" }, Case { "sms Dan", "smsContact", "dan" },
             Case { "search cheap flights", "searchDefault", "cheap flights" }, Case { "read https://example.com/a", "bookmarkURL", "https://example.com/a" } }) {
        SCOPED_TRACE(test.title);
        auto suggestions = engine->actionSuggestionsForReminder(nullptr, test.title, list.get());
        // Looked up by identifier because scored actions of the shipped catalogue may stand beside
        // the fixed one; the priority of 50 then shows that the match is the fixed proposal.
        auto found = std::find_if(suggestions.begin(), suggestions.end(), [&](const auto& s) { return suggestedShortUID(s) == test.shortUID; });
        ASSERT_NE(found, suggestions.end());
        EXPECT_EQ((*found)->priority(), 50u);
        ASSERT_TRUE((*found)->arguments());
        EXPECT_EQ((*found)->arguments()->get("$in").description().utf8(), test.input);
    }
}
