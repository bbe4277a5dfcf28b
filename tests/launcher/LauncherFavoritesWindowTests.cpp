// `orvex launcher` on a display of its own: the star opens the radial favorites menu, where a click on a
// favorite runs it, and "Favorites" shows the favorites screen with that favorite's tile, which runs the
// favorite when clicked and with a file dropped onto it.
#include "HostCommands.h"
#include "LauncherTestSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "launcher/KPActionsFavoritesController.h"
#include "launcher/KPActionsFavoritesView.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesViewController.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include "ui/Presenter.h"
#include <SDL.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// One uid does three jobs here: it names the imported action, it is the accessibility identifier
// searched for in the menu, and it begins each run ending compared at the end.
constexpr const char* favoriteUID = "6A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Searches depth first and returns the first match, a view before its own subviews, or null. The
// hidden check applies to the matching view alone: a hidden view is passed over as a match, yet
// its subviews are still searched.
RefPtr<View> viewWithIdentifier(View& view, const String& identifier)
{
    if (view.accessibilityIdentifier() == identifier && !view.isHidden())
        return RefPtr<View>(&view);
    for (const auto& child : view.subviews()) {
        if (auto found = viewWithIdentifier(*child, identifier))
            return found;
    }
    return nullptr;
}

// Falls back to 1 when there is no current presenter or it is not a WindowPresenter, since
// dynamic_cast gives null in both cases.
double shownWindowScale()
{
    auto* window = dynamic_cast<WindowPresenter*>(Presenter::current().get());
    return window ? window->scale() : 1;
}

// Asked anew on each poll, because the top screen changes as the menu and the favorites screen
// open. Callers test the result for null or let dynamic_cast pass the null on.
RefPtr<ViewController> topScreen()
{
    return KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
}

TEST(LauncherFavoritesWindow, TheStarRunsAFavoriteFromTheMenuAndFavoritesShowsTheScreen)
{
    VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    TemporaryDirectory root;
    // The x11 driver makes SDL open its window on the X server that DISPLAY names, here the
    // virtual one.
    ScopedEnvironment environment({ { "ORVEX_HOME", root.path().c_str() }, { "DISPLAY", display.name().c_str() },
        { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    ASSERT_TRUE(LauncherTest::importEmptyAction(root.path(), favoriteUID, "Favorite"));
    // The extension matches the file dropped at the end, "Boarding pass.pdf". The action is read
    // back only after this update.
    HostStore::open()->updateActionWithUID(favoriteUID, [](KPAction& stored) { stored.setAcceptFileExtensions("pdf"); });
    RefPtr<KPAction> favorite(dynamic_cast<KPAction*>(HostStore::open()->actionByUID(favoriteUID).get()));
    ASSERT_TRUE(favorite);
    auto file = root.path() / "outside" / "Boarding pass.pdf";
    // An ofstream creates no directories, so the parent must exist first. The temporary stream
    // closes at the end of its statement, which leaves the file complete before the launcher
    // starts.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "Gate 12";
    // Registered before the launcher runs, because the steps below look for this action in the
    // menu and as the only tile.
    KPFavoritesDataSource::favoritesDataSource()->registerActionUsage(*favorite);

    auto watcher = make<LauncherTest::RunEndings>();
    // Each flag records one step and is checked after the launcher has returned. A step whose
    // precondition failed is not run and its flag stays false, so the first failed expectation
    // points at the step that broke.
    bool menuShown = false, ran = false, screenShown = false, tapped = false, dropped = false;
    int status = LauncherTest::runLauncher([&] {
        RefPtr<View> star;
        EXPECT_TRUE(waitOnMainUntil([&] {
            auto top = topScreen();
            star = top && top->isViewLoaded() ? viewWithIdentifier(*top->view(), "favoritesMenuButton") : nullptr;
            return static_cast<bool>(star);
        }));
        if (star) {
            // Added before the first click, so that the run started from the menu is already
            // counted.
            RunLoop::performOnMainAndWait([&] { KPActionPerformer::actionPerformer()->addDelegate(watcher); });
            clickOnMain(*star);
            RefPtr<View> item;
            // Waits for the menu to be expanded, not just for its controller to be on top, then
            // lays it out within the same poll so that the item has its frame before it is
            // clicked.
            menuShown = waitOnMainUntil([&] {
                auto* menu = dynamic_cast<KPActionsFavoritesController*>(topScreen().get());
                item = menu && menu->favoritesView()->expanded() ? viewWithIdentifier(*menu->view(), favoriteUID) : nullptr;
                if (item)
                    menu->view()->layoutIfNeeded();
                return static_cast<bool>(item);
            });
            if (item) {
                clickOnMain(*item);
                ran = waitOnMainUntil([&] { return !watcher->endings().empty(); });
            }
            // Right after the run, while its mark still shows, a click reaches the button beneath.
            RefPtr<View> button;
            waitOnMainUntil([&] {
                auto top = topScreen();
                button = top && top->isViewLoaded() ? viewWithIdentifier(*top->view(), "favoritesScreenButton") : nullptr;
                return static_cast<bool>(button);
            });
            if (button) {
                clickOnMain(*button);
                KPActionsViewV2* grid = nullptr;
                KPFavoritesViewController* screen = nullptr;
                // The order of the conditions matters: the action at the first place is
                // dereferenced only once the grid reports exactly one item.
                screenShown = waitOnMainUntil([&] {
                    screen = dynamic_cast<KPFavoritesViewController*>(topScreen().get());
                    grid = screen && screen->isViewLoaded() ? screen->actionsView() : nullptr;
                    return grid && grid->numberOfItemsInSection(*grid, 0) == 1 && grid->actionForIndexPath({ 0, 0 })->uid() == favoriteUID;
                });
                // A click on the favorite's tile runs it here, in the application its link names; a file
                // dropped onto the tile runs it with the file.
                if (screenShown) {
                    Point tile;
                    // Layout comes before the frame is read. The centre is kept in window
                    // coordinates because both the click and the drop aim at it.
                    RunLoop::performOnMainAndWait([&] {
                        grid->layoutIfNeeded();
                        Rect frame = grid->convertRectToView(grid->layoutAttributesForItemAtIndexPath({ 0, 0 })->frame, nullptr);
                        tile = { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
                    });
                    RunLoop::performOnMainAndWait([&] { pushMouseClick(tile.x, tile.y, shownWindowScale()); });
                    // Endings add up over the whole test: the menu run was the first, so this
                    // click makes 2 and the drop makes 3.
                    tapped = waitOnMainUntil([&] { return watcher->endings().size() == 2; });
                    // The veil over the tiles during the run goes first.
                    waitOnMainUntil([&] { return !screen->placeHolderViewVisible(); });
                    // The wait for the third ending starts only if the drop call succeeded;
                    // otherwise the flag is false at once.
                    dropped = dropFileOnMain(tile, file.string())
                        && waitOnMainUntil([&] { return watcher->endings().size() == 3; });
                }
            }
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(menuShown) << "the star opened the menu with the favorite";
    EXPECT_TRUE(ran) << "a click on the favorite ran it";
    EXPECT_TRUE(screenShown) << "the favorites screen showed the favorite as its one tile";
    EXPECT_TRUE(tapped) << "a click on the tile ran the favorite";
    EXPECT_TRUE(dropped) << "a file dropped onto the tile ran the favorite";
    // Compares the whole list, so a run too many fails as well as a missing one. Each entry is the
    // uid, a space and 0.
    EXPECT_EQ(watcher->endings(), std::vector<std::string>(3, std::string(favoriteUID) + " 0"));

    KPActionPerformer::actionPerformer()->removeDelegate(watcher.get());
    // Runs the loop until it has nothing left, while the presenter and the support object are
    // still set; only then are both cleared.
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}

} // namespace
