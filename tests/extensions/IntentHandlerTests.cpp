// The intents extension's handler in the test's own process, where a glance can be made to raise.
#include "ExtensionProcess.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include "calendar/EventStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "utilities/KPContact.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/KPFeedItem.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPLocation.h"
#include "utilities/KPReminderValueHolder.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/UIImageExtended.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceObject.h"
#include "intents/IntentContent.h"
#include "intents/IntentHandler.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "support/ScopedEnvironment.h"
#include "ui/View.h"
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// A glance leaf whose drawing raises, as drawing does when a bitmap cannot be had.
class RaisingGlanceObject final : public KPGlanceObject {
    ORVEX_OBJECT(RaisingGlanceObject, KPGlanceObject)
public:
    RefPtr<View> createRenderer() const override
    {
        throw Exception(Exception::invalidArgument, "The glance cannot be drawn");
    }
};

} // namespace

// Stored and read like the other glance objects, so that the run's copy of the action holds it too.
ORVEX_DEFINE_CLASS(RaisingGlanceObject, KPFieldTableBuilder table(b);)

// A glance that raises while its tile is drawn answers its intent with the failure, once, with its flags as
// they were; the intent that waited behind it is answered after it, and the engine stops.
TEST(IntentHandler, AGlanceThatRaisesWhileDrawnAnswersTheFailureAndTheNextIntentGoesOn)
{
    OrvexTest::TemporaryDirectory home;
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "intents.actions";
    ASSERT_NE(OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() }).find("exit=0"),
        std::string::npos);
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto store = KPActionDataSource::dataSource();
    store->loadActionIndex(false);
    // The run takes its action from the store's record: the raising leaf is saved with the glance.
    RefPtr<Object> copy = store->actionByUIDOrShortUID("siriglance")->clone();
    RefPtr<KPAction> edited(dynamic_cast<KPAction*>(copy.get()));
    ASSERT_TRUE(edited && edited->glance());
    edited->glance()->addGlanceObject(make<RaisingGlanceObject>());
    bool decorations = edited->glance()->showStandardDecorations();
    ASSERT_TRUE(store->updateAction(RefPtr<KPActionBase>(edited), nullptr));
    RefPtr<KPAction> action(dynamic_cast<KPAction*>(store->actionByUIDOrShortUID("siriglance").get()));
    ASSERT_TRUE(action);

    auto handler = make<IntentHandler>();
    std::vector<RefPtr<Dictionary>> answers;
    auto collect = [&](RefPtr<Dictionary> answer) { answers.push_back(std::move(answer)); };
    handler->handleLaunchAction({ "orvex://siriglance", "Glance" }, collect);
    handler->handleLaunchAction({ "orvex://siritext?who=World", "Greeting" }, collect);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !handler->busy(); }, std::chrono::seconds(20)));
    // Nothing answers twice later.
    RunLoop::main().runUntil(
        [] { return !KPActionPerformer::actionPerformer()->isRunThreadBusy(); }, std::chrono::seconds(5));
    RunLoop::main().runFor(std::chrono::milliseconds(100));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]->get("code").longLongValue(), 5);
    EXPECT_EQ(answers[0]->get("message").string(),
        String("Unable to show the result of \"Glance\" action: The glance cannot be drawn"));
    EXPECT_EQ(answers[0]->get("actionName").string(), String("Glance"));
    EXPECT_TRUE(answers[0]->get("userActivity").isNil());
    // The run drew its own copy of the glance, which the action keeps after the run.
    RefPtr<KPGlance> drawn = action->glance();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->showStandardDecorations(), decorations);
    EXPECT_FALSE(drawn->hideWorkflowButtons());
    EXPECT_EQ(answers[1]->get("code").longLongValue(), 4);
    EXPECT_EQ(answers[1]->get("message").string(), String("Greeted World"));
    EXPECT_FALSE(KPActionPerformer::actionPerformer()->active()) << "the engine stops at the last answer";
}

// Another run of the process that ends while an intent waits for its own is not the intent's answer: the
// intent is answered once, by the run it queued.
TEST(IntentHandler, AnIntentIsAnsweredByItsOwnRunOnly)
{
    OrvexTest::TemporaryDirectory home;
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "intents.actions";
    ASSERT_NE(OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() }).find("exit=0"),
        std::string::npos);
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto store = KPActionDataSource::dataSource();
    store->loadActionIndex(false);
    RefPtr<KPAction> other(dynamic_cast<KPAction*>(store->actionByUIDOrShortUID("siriword").get()));
    ASSERT_TRUE(other);

    // Queued ahead of the intent's run by someone else in the process, so that it ends first.
    KPActionPerformer::actionPerformer()->setActive(true);
    other->performTasks(other->siriWorkflow(), false, nullptr, nullptr, Dictionary::create(), true);
    auto handler = make<IntentHandler>();
    std::vector<RefPtr<Dictionary>> answers;
    handler->handleLaunchAction({ "orvex://siritext?who=Own", "Greeting" },
        [&](RefPtr<Dictionary> answer) { answers.push_back(std::move(answer)); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !handler->busy(); }, std::chrono::seconds(20)));
    RunLoop::main().runUntil(
        [] { return !KPActionPerformer::actionPerformer()->isRunThreadBusy(); }, std::chrono::seconds(5));
    RunLoop::main().runFor(std::chrono::milliseconds(100));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->get("message").string(), String("Greeted Own"));
}

// A process that lived on may hold the in-progress flags of a run that is over: each intent starts with
// both cleared, the run queue's (or no run would start) and the performer's, also when it is answered
// without a run.
TEST(IntentHandler, EachIntentStartsWithTheFlagsOfEarlierRunsCleared)
{
    OrvexTest::TemporaryDirectory home;
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "intents.actions";
    ASSERT_NE(OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() }).find("exit=0"),
        std::string::npos);
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    KPActionDataSource::dataSource()->loadActionIndex(false);
    auto performer = KPActionPerformer::actionPerformer();
    auto handler = make<IntentHandler>();
    std::vector<RefPtr<Dictionary>> answers;
    auto collect = [&](RefPtr<Dictionary> answer) { answers.push_back(std::move(answer)); };

    performer->queue().setPerformInProgress(true);
    performer->setPerformInProgress(true);
    handler->handleLaunchAction({ "orvex://nothing", "Nothing" }, collect);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->get("code").longLongValue(), 5);
    EXPECT_FALSE(performer->queue().performInProgress());
    EXPECT_FALSE(performer->performInProgress());

    performer->queue().setPerformInProgress(true);
    performer->setPerformInProgress(true);
    handler->handleLaunchAction({ "orvex://siritext?who=Again", "Greeting" }, collect);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !handler->busy(); }, std::chrono::seconds(20))) << "the run never started";
    RunLoop::main().runUntil([&] { return !performer->isRunThreadBusy(); }, std::chrono::seconds(5));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1]->get("message").string(), String("Greeted Again"));
    EXPECT_FALSE(performer->performInProgress());
}

// The answer's content by the Siri Result option and by the kind of the run's last value: a picture as
// JPEG bytes, links and texts that parse as links as pages, other texts as text or HTML, people, events
// and reminders as their descriptions, a place as its coordinates; a value of no listed kind, or none,
// answers no content.
TEST(IntentHandler, TheContentFollowsTheOptionAndTheKindOfTheValue)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto store = EventStore::shared();
    RefPtr<CalendarEvent> meeting = store->newEvent();
    meeting->setTitle("Planning");
    ASSERT_TRUE(store->save(*meeting));
    RefPtr<CalendarReminder> errand = store->newReminder();
    errand->setTitle("Buy stamps");
    ASSERT_TRUE(store->save(*errand));
    auto person = make<KPContact>();
    person->setOrganization("Acme Works");
    auto post = make<KPFeedItem>();
    post->setLink("https://example.com/post");
    auto picture = KPImageValueHolder::holderWithImage(UIImageExtended::imageWithColor(*Color::create(0, 0, 1, 1), { 4, 4 }));
    auto link = URL::create("https://example.com/page");

    struct Case {
        const char* name;
        Value value;
        int64_t type;
        String text;
    };
    const std::vector<Case> cases = {
        { "a picture", Value(picture), 1, {} },
        { "a link", Value(link), 4, "https://example.com/page" },
        { "a link holder", Value(KPURLValueHolder::holderWithUrl(*link, "Page")), 4, "https://example.com/page" },
        { "a text with a scheme", Value("tel:123"), 4, "tel:123" },
        { "a word", Value("hello"), 2, "hello" },
        { "HTML", Value(" <Html><p>hi</p></Html>"), 3, " <Html><p>hi</p></Html>" },
        { "an event", Value(meeting), 2, KPEventValueHolder::detailedDescription(meeting.get()) },
        // Holders as runs leave them: by identifier, fetched when read.
        { "an event holder", Value(KPValueHolder::holderWithId<KPEventValueHolder>(Value(meeting->calendarItemIdentifier()))), 2,
            KPEventValueHolder::detailedDescription(meeting.get()) },
        { "a reminder holder", Value(KPValueHolder::holderWithId<KPReminderValueHolder>(Value(errand->calendarItemIdentifier()))), 2,
            KPReminderValueHolder::detailedDescription(errand.get()) },
        { "a holder of no reminder", Value(KPValueHolder::holderWithId<KPReminderValueHolder>(Value("E7E00000-0000-4000-8000-00000000DEAD"))), -1, {} },
        { "a contact", Value(person), 2, person->detailedDescription() },
        { "a feed item", Value(post), 4, "https://example.com/post" },
        { "a list, by its first element", Value(Array::create({ Value("first"), Value("second") })), 2, "first" },
        { "a number", Value(int64_t(42)), -1, {} },
        { "nothing", Value(), -1, {} },
    };
    auto action = make<KPAction>();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto run = make<KPRuntimeActionContext>(RefPtr<Object>(action));
        run->setValueForVariable("$current", testCase.value);
        auto content = IntentContent::obtainContent(*run, *action, 0);
        if (testCase.type < 0) {
            EXPECT_FALSE(content);
            continue;
        }
        ASSERT_TRUE(content);
        EXPECT_EQ(content->contentType, testCase.type);
        if (testCase.type == 1) {
            auto* bytes = content->content.as<Data>();
            ASSERT_TRUE(bytes);
            EXPECT_EQ(ImageCodec::formatOf(bytes->span()), ImageFormat::JPEG);
        } else {
            EXPECT_EQ(content->content.string(), testCase.text);
        }
    }

    auto place = make<KPRuntimeActionContext>(RefPtr<Object>(action));
    place->setValueForVariable("$current", Value(KPLocation::locationWithLatitude(48.8584, 2.2945, Value(), 0)));
    auto map = IntentContent::obtainContent(*place, *action, 2);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->contentType, 5);
    auto* coordinates = map->content.as<Array>();
    ASSERT_TRUE(coordinates && coordinates->count() == 2);
    EXPECT_DOUBLE_EQ(coordinates->at(0).doubleValue(), 48.8584);
    EXPECT_DOUBLE_EQ(coordinates->at(1).doubleValue(), 2.2945);
    // Without a glance: "Glance" answers nothing, "None" nothing whatever the value.
    EXPECT_FALSE(IntentContent::obtainContent(*place, *action, 1));
    EXPECT_FALSE(IntentContent::obtainContent(*place, *action, 3));
}
