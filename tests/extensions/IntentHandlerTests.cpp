// The intents extension's handler in the test's own process, where a glance can be made to raise.
#include "ExtensionProcess.h"
#include "engine/KPActionPerformer.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceObject.h"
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
