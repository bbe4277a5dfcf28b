// The messages extension's screen in the test's own process: its engine, its grid and chooser, and which
// runs reach the conversation, driven as the conversation and the person would.
#include "ExtensionProcess.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPInUseRegistry.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "image/Image.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "launcher/KPSharedFavorites.h"
#include "loop/RunLoop.h"
#include "messages/KPMessageFavoritesViewController.h"
#include "messages/MessagesViewController.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "services/KPIMessageFixPresentationController.h"
#include "services/KPIMessageFixTransitioningDelegate.h"
#include "ui/PresentationController.h"
#include "services/KPOrvexSupport.h"
#include "support/GoldenImage.h"
#include "support/ScopedEnvironment.h"
#include "ui/Appearance.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "ui/SystemColors.h"
#include "ui/Window.h"
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

constexpr auto conversationLimit = std::chrono::seconds(20);

// Runs of other origins: the test hears their end.
class RunEndWitness final : public Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(RunEndWitness, Object)
public:
    void performEnded(KPRuntimeActionContext*, int64_t) override { ended = true; }
    std::atomic<bool> ended { false };
};

class MessagesScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "messages.actions";
        std::string output = OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() });
        ASSERT_NE(output.find("exit=0"), std::string::npos) << output;
        presenter = ScriptedPresenter::create();
        Presenter::setCurrent(presenter);
    }
    void TearDown() override
    {
        if (controller) {
            controller->willResignActive();
            RunLoop::main().runUntil([&] { return !KPActionPerformer::actionPerformer()->isRunThreadBusy(); }, conversationLimit);
        }
        Presenter::setCurrent(nullptr);
        Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
    }
    // The extension on screen, in the style given; pinned favorites first.
    void show(int64_t style, std::vector<const char*> pinned = {})
    {
        for (const char* identifier : pinned)
            KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE)->addPinnedFavoriteByUID(action(identifier)->uid());
        controller = make<MessagesViewController>(
            [this](RefPtr<Dictionary> inserted) { lines.push_back(inserted->get("insert").string().utf8() + " " + inserted->get("text").description().utf8()); },
            [this](int64_t asked) {
                lines.push_back(asked == MessagesViewController::Expanded ? "style expanded" : "style compact");
                controller->setPresentationStyle(asked);
            });
        controller->setPresentationStyle(style);
        controller->view();
        ASSERT_TRUE(presenter->rootViewController()->presentViewController(controller, false));
    }
    static RefPtr<KPAction> action(const char* identifier)
    {
        RefPtr<KPActionBase> found = KPActionDataSource::dataSource()->actionByUIDOrShortUID(identifier);
        return RefPtr<KPAction>(dynamic_cast<KPAction*>(found.get()));
    }
    std::vector<std::string> gridNames() const
    {
        std::vector<std::string> names;
        for (const auto& shown : controller->favoritesViewController()->favoritesSource()->favorites())
            names.push_back(shown->displayName().utf8());
        return names;
    }
    bool settle()
    {
        return RunLoop::main().runUntil([&] { return !controller->busy(); }, conversationLimit);
    }

    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root { "ORVEX_HOME", home.path().string() };
    RefPtr<ScriptedPresenter> presenter;
    RefPtr<MessagesViewController> controller;
    std::vector<std::string> lines;
};

} // namespace

ORVEX_DEFINE_CLASS(RunEndWitness)

// The screen installs its host support as its view loads; the engine runs only between becoming active
// in a conversation and resigning, and the folder of the attachments is in use meanwhile, so that
// another process's clean-up keeps it.
TEST_F(MessagesScreen, TheEngineRunsWhileTheExtensionIsActive)
{
    show(MessagesViewController::Expanded);
    auto support = KPOrvexSupport::orvexSupport();
    EXPECT_EQ(support->projectType(), KPProjectTypeMessagesExtension);
    EXPECT_EQ(support->rootViewController().get(), controller.get());
    EXPECT_EQ(support->messagesAppPresentationStyle(), MessagesViewController::Expanded);
    EXPECT_TRUE(support->canOpenURL(nullptr));
    EXPECT_EQ(MessagesViewController::messagesViewController(), controller.get());
    EXPECT_EQ(controller->favoritesViewController()->domain(), SHARED_FAVORITES_DOMAIN_IMESSAGE);
    EXPECT_FALSE(KPActionPerformer::actionPerformer()->active()) << "not before the conversation";

    controller->didBecomeActive();
    EXPECT_TRUE(KPActionPerformer::actionPerformer()->active());
    EXPECT_EQ(KPTask::urlHandler(), controller.get());
    auto paths = KPInUseRegistry::shared().paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), MessagesViewController::tempFolder()), paths.end());

    controller->willResignActive();
    EXPECT_FALSE(KPActionPerformer::actionPerformer()->active());
    EXPECT_EQ(KPTask::urlHandler(), nullptr);
    controller->didBecomeActive();
    EXPECT_TRUE(KPActionPerformer::actionPerformer()->active()) << "active again in the next conversation";
}

// The grid holds at most 16 favorites of its own domain and then the add tile; a tap on the add tile
// opens the chooser over the expanded screen and starts no run.
TEST_F(MessagesScreen, TheAddTileOpensTheChooserAndRunsNothing)
{
    show(MessagesViewController::Compact, { "msgnumber" });
    controller->didBecomeActive();
    auto* source = controller->favoritesViewController()->favoritesSource();
    EXPECT_EQ(source->maxCount(), 16u);
    EXPECT_EQ(gridNames(), (std::vector<std::string> { "msgnumber", "Add Favorite" }));

    auto* grid = controller->favoritesViewController();
    RefPtr<KPActionBase> tile = source->actionBySlot(1, nullptr);
    grid->actionsViewPerformAction(*grid->actionsView(), RefPtr<KPAction>(dynamic_cast<KPAction*>(tile.get())), nullptr, nullptr);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return controller->presentedViewController() != nullptr; }, conversationLimit));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(controller->choosing());
    EXPECT_EQ(lines, std::vector<std::string> { "style expanded" });
    EXPECT_FALSE(KPActionPerformer::actionPerformer()->performInProgress());

    // Cancel changes nothing.
    controller->favoriteChosen(nullptr, false);
    EXPECT_FALSE(controller->choosing());
    ASSERT_TRUE(settle());
    EXPECT_EQ(gridNames(), (std::vector<std::string> { "msgnumber", "Add Favorite" }));
}

// A catalogue action is offered only with the tag "iMessage"; an installed action only while it is not in
// the grid. The chosen action is pinned, and the grid shows it 0.5 seconds later.
TEST_F(MessagesScreen, TheChooserOffersWhatMayJoinTheGrid)
{
    show(MessagesViewController::Expanded, { "msgnumber" });
    struct Case {
        const char* tags;
        bool accepted;
    };
    for (const Case& testCase : { Case { "iMessage", true }, Case { "text,iMessage", true }, Case { "starter", false }, Case { "imessage", false }, Case { "", false } }) {
        auto offered = make<KPAction>();
        offered->setTags(testCase.tags);
        EXPECT_EQ(controller->acceptFavorite(*offered, true), testCase.accepted) << testCase.tags;
    }
    EXPECT_FALSE(controller->acceptFavorite(*action("msgnumber"), false)) << "already in the grid";
    EXPECT_TRUE(controller->acceptFavorite(*action("msglist"), false));

    controller->favoriteChosen(action("msglist"), false);
    EXPECT_EQ(gridNames(), (std::vector<std::string> { "msgnumber", "Add Favorite" })) << "not at once";
    ASSERT_TRUE(settle());
    EXPECT_EQ(gridNames(), (std::vector<std::string> { "msglist", "msgnumber", "Add Favorite" }));
    EXPECT_FALSE(controller->acceptFavorite(*action("msglist"), false));
}

// Only the runs the screen queued reach the conversation: a run of another origin in the same process
// inserts nothing and leaves the presentation alone.
TEST_F(MessagesScreen, OnlyItsOwnRunsInsertTheirValue)
{
    show(MessagesViewController::Expanded);
    controller->didBecomeActive();
    auto witness = make<RunEndWitness>();
    RefPtr<KPAction> other = action("msglist");
    other->performTasks(other->runtimeTasks(), false, nullptr, witness, nullptr, true);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return witness->ended.load(); }, conversationLimit));

    controller->tapAction(action("msgnumber"), nullptr, nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lines, (std::vector<std::string> { "style compact", "text 42" }));
}

// A screen loaded in a process that lived on starts with nothing of the last run: a flag left set by it
// would hold every run of the queue and make the keyboard expand the screen.
TEST_F(MessagesScreen, AScreenLoadedAgainStartsWithNothingOfTheLastRun)
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->queue().setPerformInProgress(true);
    performer->setPerformInProgress(true);
    show(MessagesViewController::Compact);
    controller->didBecomeActive();
    NotificationCenter::defaultCenter().post("UIKeyboardWillShowNotification");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(lines.empty()) << "no run is under way";
    controller->tapAction(action("msgnumber"), nullptr, nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lines, (std::vector<std::string> { "style expanded", "style compact", "text 42" }));
}

// A run of the screen's own whose workflow is a background one leaves the presentation as it is and
// inserts nothing; so does an initialisation run, which the catalogue action the person chose needs.
TEST_F(MessagesScreen, BackgroundAndInitialisationRunsInsertNothing)
{
    show(MessagesViewController::Expanded);
    controller->didBecomeActive();
    RefPtr<KPAction> tapped = action("msgworkflow");
    RefPtr<KPTasks> background = tapped->backgroundWorkflow();
    ASSERT_TRUE(background);
    controller->tapAction(tapped, background, nullptr);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !controller->busy() && !KPActionPerformer::actionPerformer()->isRunThreadBusy(); }, conversationLimit));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(controller->presentationStyle(), MessagesViewController::Expanded);

    const char* record = R"([{ "$class$": "KPAction", "uid": "E7E00000-0000-4000-8000-000000005021", "shortUID": "msgsetup",
        "name": "Set Up", "tags": "iMessage", "initialized": false,
        "initializationTasks": { "$class$": "KPTasks", "uid": "E7E00000-0000-4000-8000-000000005022", "tasksType": 1, "tasks": [
            { "$class$": "KPTask_InitVariables", "uid": "E7E00000-0000-4000-8000-000000005023",
              "statements": [{ "$class$": "KPNamedValue", "name": "$current", "value": "\"set up\"" }] }] },
        "runtimeTasks": { "$class$": "KPTasks", "uid": "E7E00000-0000-4000-8000-000000005024", "tasksType": 1, "tasks": [] },
        "workflows": [] }])";
    auto loaded = KPActionDataSource::loadActionsFromData(Data::create(std::string_view(record)).get());
    ASSERT_TRUE(loaded && loaded->count() == 1);
    RefPtr<KPAction> catalogue(loaded->first().as<KPAction>());
    ASSERT_TRUE(catalogue && catalogue->needsInitialization());
    controller->favoriteChosen(catalogue, true);
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        RefPtr<KPAction> installed = action("msgsetup");
        return installed && !installed->needsInitialization();
    }, conversationLimit)) << "the initialisation run ended";
    ASSERT_TRUE(settle());
    EXPECT_EQ(lines, std::vector<std::string> { "style compact" }) << "collapsed after the run, nothing inserted";
    EXPECT_EQ(gridNames().front(), "Set Up");
}

// The chooser comes in over the expanded screen in the custom style, laid out clear of the messaging
// program's bars by the screen's transitioning delegate.
TEST_F(MessagesScreen, TheChooserIsLaidOutClearOfTheBars)
{
    show(MessagesViewController::Expanded);
    controller->didBecomeActive();
    controller->addFavorite();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return controller->presentedViewController() != nullptr; }, conversationLimit));
    ASSERT_TRUE(settle());
    RefPtr<ViewController> chooser = controller->presentedViewController();
    EXPECT_EQ(chooser->modalPresentationStyle(), ModalPresentationStyle::Custom);
    ASSERT_TRUE(controller->iMessageFixTransitioningDelegate());
    EXPECT_EQ(chooser->transitioningDelegate(), static_cast<ViewControllerTransitioningDelegate*>(controller->iMessageFixTransitioningDelegate()));
    EXPECT_TRUE(dynamic_cast<KPIMessageFixPresentationController*>(chooser->presentationController()));
    Rect window { {}, MessagesViewController::windowSizeForStyle(MessagesViewController::Expanded) };
    Rect frame = chooser->presentedFrameInWindowBounds(window);
    EXPECT_EQ(frame.size.height, window.size.height - KPIMessageFixPresentationController::bottomBarHeight);
    EXPECT_EQ(frame.size.width, window.size.width);
    controller->favoriteChosen(nullptr, false);
}

// The keyboard expands the screen for a foreground run under way, and only then.
TEST_F(MessagesScreen, TheKeyboardExpandsTheScreenForARunUnderWay)
{
    show(MessagesViewController::Compact);
    controller->didBecomeActive();
    NotificationCenter::defaultCenter().post("UIKeyboardWillShowNotification");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(lines.empty()) << "no run is under way";

    // The run waits for its message to be answered; meanwhile the person collapses the screen.
    controller->tapAction(action("msgask"), nullptr, nullptr);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return KPActionPerformer::actionPerformer()->performInProgress(); }, conversationLimit));
    controller->setPresentationStyle(MessagesViewController::Compact);
    NotificationCenter::defaultCenter().post("UIKeyboardWillShowNotification");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return controller->presentationStyle() == MessagesViewController::Expanded; }, conversationLimit));
    NotificationCenter::defaultCenter().post("UIKeyboardWillShowNotification");
    presenter->answerPrompt(true);
    ASSERT_TRUE(settle());
    // A message passes on no value: nothing is inserted.
    EXPECT_EQ(lines, (std::vector<std::string> { "style expanded", "style expanded", "style compact" }));
}

// A favorite changed in the store shows as it is now.
TEST_F(MessagesScreen, StoreChangesRefreshTheGrid)
{
    show(MessagesViewController::Compact, { "msglist" });
    controller->didBecomeActive();
    ASSERT_EQ(gridNames(), (std::vector<std::string> { "msglist", "Add Favorite" }));
    auto store = KPActionDataSource::dataSource();
    RefPtr<Object> copy = action("msglist")->clone();
    auto* renamed = static_cast<KPAction*>(copy.get());
    renamed->setName("Greetings");
    ASSERT_TRUE(store->updateAction(RefPtr<KPActionBase>(renamed), nullptr));
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return gridNames().front() == "Greetings"; }, conversationLimit));
}

// The grid takes the colours of the appearance as it changes: black on white, else the label colour on
// the screen's background.
TEST_F(MessagesScreen, TheGridFollowsTheAppearance)
{
    show(MessagesViewController::Compact, { "msglist" });
    auto* grid = controller->favoritesViewController()->actionsView();
    EXPECT_TRUE(grid->textColor()->isEqual(*Color::create(0, 0, 0, 1)));
    EXPECT_TRUE(grid->backgroundColor()->isEqual(*Color::create(1, 1, 1, 1)));
    presenter->window()->update();
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return grid->textColor()->isEqual(*SystemColors::label(InterfaceStyle::Dark)); }, conversationLimit));
    EXPECT_TRUE(grid->backgroundColor()->isEqual(*SystemColors::systemBackground(InterfaceStyle::Dark)));
}

// The grid as a person sees it in the compact screen: the favorites' tiles and the add tile, in the light
// and the dark appearance.
TEST_F(MessagesScreen, GoldenGrid)
{
    for (const char* identifier : { "msglist", "msgnumber", "msgweb" })
        KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE)->addPinnedFavoriteByUID(action(identifier)->uid());
    for (InterfaceStyle style : { InterfaceStyle::Light, InterfaceStyle::Dark }) {
        Appearance::setCurrentInterfaceStyle(style);
        auto window = make<Window>(Rect { {}, MessagesViewController::windowSizeForStyle(MessagesViewController::Compact) });
        auto screen = make<MessagesViewController>();
        window->setRootViewController(screen);
        window->update();
        screen->favoritesViewController()->reloadData();
        window->update();
        ASSERT_EQ(screen->favoritesViewController()->favoritesSource()->favorites().size(), 4u);
        OrvexTest::expectMatchesGolden(*window, "tests/extensions/golden", style == InterfaceStyle::Dark ? "messages-grid-dark" : "messages-grid-light");
    }
}

// The grid, on its dark veil while a run the screen queued goes on, shows again once it has ended.
TEST_F(MessagesScreen, TheGridIsVeiledWhileItsRunGoesOn)
{
    show(MessagesViewController::Expanded);
    controller->didBecomeActive();
    auto* grid = controller->favoritesViewController();
    EXPECT_FALSE(grid->placeHolderViewVisible());
    // The run waits for its message to be answered.
    controller->tapAction(action("msgask"), nullptr, nullptr);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return grid->placeHolderViewVisible(); }, conversationLimit)) << "no veil over the grid";
    presenter->answerPrompt(true);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !grid->placeHolderViewVisible(); }, conversationLimit)) << "the veil stayed";
}
