/*
 * Drives the favorites screen from the building of links to the tiles in its grid. The fixture
 * puts a recorder in the process-wide KPOrvexSupport slot, so a performed action ends up as text
 * in m_links, and recorded runs decide which tiles appear. The grid and the favorites source exist
 * with the view, so view() has to come before they are used. Status changes show once the main
 * loop is drained, and the veil goes after the virtual clock has advanced.
 */
#include "LauncherTestSupport.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesChooser.h"
#include "launcher/KPSharedFavorites.h"
#include "runtime/Clock.h"
#include "ui/LongPressGestureRecognizer.h"
#include "ui/ScreenDriver.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "launcher/KPFavoritesViewController.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/Dictionary.h"
#include "services/KPOrvexSupport.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

// Stands in for the host: openURL keeps the link's text and reports success without opening it. A
// null URL is kept as "?", so it shows up as a wrong link and not as a call that was not made.
class LinkRecorder final : public KPOrvexSupport {
public:
    bool openURL(const URL* url) override
    {
        opened.push_back(url ? url->absoluteString().utf8() : std::string("?"));
        return true;
    }
    std::vector<std::string> opened;
};

// The support object is process-wide, so the destructor sets it back to null; otherwise the
// recorder would stay installed after its test.
class FavoritesScreen : public FavoritesTest {
protected:
    FavoritesScreen()
        : m_links(make<LinkRecorder>())
    {
        KPOrvexSupport::setOrvexSupport(m_links);
    }
    ~FavoritesScreen() override { KPOrvexSupport::setOrvexSupport(nullptr); }

    RefPtr<LinkRecorder> m_links;
};

// performLink writes orvex-ask=no first, then the workflow's uid, then the arguments. Names and
// values are percent-encoded: the ampersand in "New York & Co" becomes %26 and so does not start a
// new parameter. The names $input and a:kept are dropped, while ok remains.
TEST_F(FavoritesScreen, ATapOpensTheLinkOfTheFavoriteWithItsButtonsArguments)
{
    auto action = KPAction::actionWithUid("A1B2", "Weather", nullptr, 0);
    auto workflow = KPTasks::tasksWithTaskArray({});
    workflow->setTasksType(16);
    workflow->setUid("flow 1");
    struct Case {
        const char* name;
        RefPtr<KPTasks> workflow;
        RefPtr<Dictionary> arguments;
        const char* link;
    } cases[] = {
        { "no workflow: the key is left out", nullptr, nullptr, "orvex://A1B2?orvex-ask=no" },
        { "a button's workflow and arguments", workflow, Dictionary::create({ { "city", Value("New York & Co") } }),
            "orvex://A1B2?orvex-ask=no&orvex-workflow=flow%201&city=New%20York%20%26%20Co" },
        { "names are encoded and values passed as they are stored", nullptr,
            Dictionary::create({ { "a b", Value("$(secret)") } }), "orvex://A1B2?orvex-ask=no&a%20b=%24%28secret%29" },
        { "names outside input may not set are left out", nullptr,
            Dictionary::create({ { "$input", Value("x") }, { "a:kept", Value("y") }, { "ok", Value("1") } }),
            "orvex://A1B2?orvex-ask=no&ok=1" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(KPFavoritesViewController::performLink(*action, entry.workflow.get(), entry.arguments.get()).utf8(), entry.link);
    }
    // An imported action asks before it runs: the link leaves the question to the host.
    auto imported = KPAction::actionWithUid("C3D4", "Downloaded", nullptr, 0);
    // With the prompt set, orvex-ask=no is left out, and the next parameter present, here the
    // workflow, follows the question mark.
    imported->setPromptToLaunch(true);
    EXPECT_EQ(KPFavoritesViewController::performLink(*imported, nullptr, nullptr).utf8(), "orvex://C3D4");
    EXPECT_EQ(KPFavoritesViewController::performLink(*imported, workflow.get(), Dictionary::create({ { "n", Value("2") } }).get()).utf8(),
        "orvex://C3D4?orvex-workflow=flow%201&n=2");

    auto screen = make<KPFavoritesViewController>();
    screen->view();
    screen->actionsViewPerformAction(*screen->actionsView(), action, workflow, Dictionary::create({ { "n", Value("2") } }));
    EXPECT_EQ(m_links->opened, std::vector<std::string> { "orvex://A1B2?orvex-ask=no&orvex-workflow=flow%201&n=2" });
    // A tap on the grid that performs no action opens the bare scheme.
    screen->actionsViewTapAtPoint(*screen->actionsView(), { 1, 1 });
    EXPECT_EQ(m_links->opened.back(), "orvex://");
}

TEST_F(FavoritesScreen, OnlySuccessShowsTheCheckMark)
{
    EXPECT_EQ(KPFavoritesViewController::statusImageNameForResult(0), "progress_checkmark");
    EXPECT_EQ(KPFavoritesViewController::statusImageNameForResult(1), "progress_failed");
    EXPECT_TRUE(KPFavoritesViewController::statusImageNameForResult(2).isEmpty()) << "a cancel is no success";
    EXPECT_TRUE(KPFavoritesViewController::statusImageNameForResult(3).isEmpty());
    EXPECT_EQ(KPFavoritesViewController::statusImageNameForResult(4), "progress_checkmark") << "a run stopped as a success";

    auto screen = make<KPFavoritesViewController>();
    screen->view();
    struct Case {
        int64_t result;
        const char* mark;
    } cases[] = { { 0, "progress_checkmark" }, { 1, "progress_failed" }, { 2, "" }, { 4, "progress_checkmark" } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.result);
        // Clears the mark of the case before: result 2 follows a failure and expects no mark, so
        // the old one must not remain.
        screen->showStatus({});
        screen->performStarted(nullptr);
        ScreenDriver::drainMainLoop();
        EXPECT_TRUE(screen->placeHolderViewVisible()) << "the veil covers the grid during the run";
        screen->performEnded(nullptr, entry.result);
        ScreenDriver::drainMainLoop();
        EXPECT_EQ(screen->shownStatus().utf8(), entry.mark);
        // The second is split in two with a drain after each half, so that work started by what
        // falls due in the first half can finish in the second.
        Clock::advance(std::chrono::duration<double>(0.5));
        ScreenDriver::drainMainLoop();
        Clock::advance(std::chrono::duration<double>(0.5));
        ScreenDriver::drainMainLoop();
        EXPECT_FALSE(screen->placeHolderViewVisible()) << "and goes half a second after its end";
    }
}

// The chooser as a person uses it: it answers with one of the store's actions.
class PinningChooser final : public KPFavoritesChooser {
public:
    // Answers at once, inside the call: it notes whether the delegate accepts the action with true
    // as the second argument, then hands it over as chosen. The answer is dereferenced, so it has
    // to be set before the chooser is used.
    RefPtr<ViewController> present(const RefPtr<ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate> delegate) override
    {
        ++opened;
        offersCatalogue = delegate->acceptFavorite(*answer, true);
        delegate->favoriteChosen(answer, false);
        return parent;
    }
    RefPtr<KPAction> answer;
    int opened { 0 };
    // Starts as true, so the later check for false can pass only if the delegate was asked.
    bool offersCatalogue { true };
};

TEST_F(FavoritesScreen, FavoritesAreTilesAndTheAddTilePinsTheChosenAction)
{
    auto ran = addAction("Ran");
    recordRun(*ran, m_now.addingTimeInterval(-600));
    auto chosen = addAction("Chosen");
    auto screen = make<KPFavoritesViewController>();
    screen->setDomain(SHARED_FAVORITES_DOMAIN_IMESSAGE);
    screen->view();
    KPActionsViewV2& grid = *screen->actionsView();
    EXPECT_TRUE(grid.useDefaultItemSize());
    for (const auto& recognizer : grid.gestureRecognizers())
        EXPECT_FALSE(dynamic_cast<LongPressGestureRecognizer*>(recognizer.get())) << "favorites cannot be long-pressed";
    screen->favoritesSource()->setShowAddFavoriteAction(true);
    screen->reloadData();
    ASSERT_EQ(grid.numberOfItemsInSection(grid, 0), 2u) << "the favorite and the add tile, no free slot";
    RefPtr<KPAction> addTile(dynamic_cast<KPAction*>(grid.actionForIndexPath({ 0, 1 }).get()));
    ASSERT_TRUE(addTile);
    EXPECT_EQ(addTile->name(), "Add Favorite");

    auto chooser = make<PinningChooser>();
    chooser->answer = chosen;
    // The chooser is process-wide, so it is taken out again right after the call that uses it.
    KPFavoritesChooser::setChooser(chooser);
    screen->actionsViewPerformAction(grid, addTile, nullptr, nullptr);
    KPFavoritesChooser::setChooser(nullptr);
    EXPECT_EQ(chooser->opened, 1);
    EXPECT_FALSE(chooser->offersCatalogue) << "only stored actions can be pinned";
    EXPECT_TRUE(m_links->opened.empty()) << "the add tile opens no link";
    EXPECT_TRUE(KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE)->isPinnedFavoriteByUID(chosen->uid()));
    EXPECT_FALSE(KPSharedFavorites::sharedFavorites()->isPinnedFavoriteByUID(chosen->uid())) << "pinned in the screen's domain only";
    // Chosen, Ran and the add tile: the screen took up the pin without a reload from the test.
    ASSERT_EQ(grid.numberOfItemsInSection(grid, 0), 3u);
    EXPECT_EQ(grid.actionForIndexPath({ 0, 0 })->name(), "Chosen") << "a pin comes first";
}

TEST_F(FavoritesScreen, TheWarningFollowsTheFavoritesAndTheSchedulerRunsOnlyShownOnes)
{
    auto screen = make<KPFavoritesViewController>();
    screen->view();
    screen->reloadData();
    EXPECT_TRUE(screen->isShowingNoFavoritesWarning());
    std::vector<RefPtr<KPAction>> actions;
    // Action 0 gets nine runs, action 1 eight, and so on down to one for action 8. Scores fall as
    // the index rises, so actions 0 to 7 fill the eight places.
    for (int index = 0; index < 9; ++index) {
        actions.push_back(addAction(String("favorite ") + String::number(int64_t(index))));
        for (int run = index; run < 9; ++run)
            recordRun(*actions.back(), m_now.addingTimeInterval(-60.0 * (run + 1)));
    }
    screen->reloadData();
    EXPECT_FALSE(screen->isShowingNoFavoritesWarning());
    EXPECT_EQ(screen->favoritesSource()->favorites().size(), 8u);
    auto scheduler = KPActionPerformerScheduler::schedulerWithActionPerformer(*KPActionPerformer::actionPerformer());
    EXPECT_TRUE(screen->shouldPerformAction(*scheduler, *actions[0]));
    EXPECT_TRUE(screen->shouldPerformAction(*scheduler, *actions[7]));
    EXPECT_FALSE(screen->shouldPerformAction(*scheduler, *actions[8])) << "the ninth favorite is not shown";

    // Once the screen has released its view, the grid holds no items and the favorites are gone; the
    // scheduler runs none of them until the view is loaded again.
    RefPtr<KPActionsViewV2> grid = screen->actionsView();
    // Weak, so that the test itself does not keep the source alive when the view goes.
    WeakPtr<KPFavoritesActionDataSource> source(screen->favoritesSource());
    screen->setView(nullptr);
    EXPECT_FALSE(source.strongRef()) << "nothing holds the favorites any more";
    EXPECT_FALSE(screen->favoritesSource());
    EXPECT_FALSE(grid->actionDataSource());
    EXPECT_FALSE(grid->dataSource());
    // The cast reaches the collection view's one-argument count, which the grid's own two-argument
    // method of that name hides.
    EXPECT_EQ(static_cast<CollectionView&>(*grid).numberOfItemsInSection(0), 0u);
    EXPECT_FALSE(screen->shouldPerformAction(*scheduler, *actions[0]));
    // A reload without a view must be harmless; the favorites come back with view() and the reload
    // after it.
    screen->reloadData();
    screen->view();
    screen->reloadData();
    // The test still holds the old grid, so the new one cannot have the same address by chance.
    EXPECT_NE(screen->actionsView(), grid.get());
    EXPECT_EQ(screen->favoritesSource()->favorites().size(), 8u);
    EXPECT_TRUE(screen->shouldPerformAction(*scheduler, *actions[0]));
}

} // namespace
