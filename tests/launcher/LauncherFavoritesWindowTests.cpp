// `orvex launcher` on a display of its own: the star opens the radial favorites menu, where a click on a
// favorite runs it, and "Favorites" shows the favorites screen with that favorite's tile.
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
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

constexpr const char* favoriteUID = "6A1D2C3B-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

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
    ScopedEnvironment environment({ { "ORVEX_HOME", root.path().c_str() }, { "DISPLAY", display.name().c_str() },
        { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } });
    ASSERT_TRUE(LauncherTest::importEmptyAction(root.path(), favoriteUID, "Favorite"));
    RefPtr<KPAction> favorite(dynamic_cast<KPAction*>(HostStore::open()->actionByUID(favoriteUID).get()));
    ASSERT_TRUE(favorite);
    KPFavoritesDataSource::favoritesDataSource()->registerActionUsage(*favorite);

    auto watcher = make<LauncherTest::RunEndings>();
    bool menuShown = false, ran = false, screenShown = false;
    std::thread person([&] {
        RefPtr<View> star;
        EXPECT_TRUE(waitOnMainUntil([&] {
            auto top = topScreen();
            star = top && top->isViewLoaded() ? viewWithIdentifier(*top->view(), "favoritesMenuButton") : nullptr;
            return static_cast<bool>(star);
        }));
        if (star) {
            RunLoop::performOnMainAndWait([&] { KPActionPerformer::actionPerformer()->addDelegate(watcher); });
            clickOnMain(*star);
            RefPtr<View> item;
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
            // The run's progress card covers the window for a moment after the run.
            RefPtr<View> button;
            waitOnMainUntil([&] {
                auto top = topScreen();
                button = top && top->isViewLoaded() ? viewWithIdentifier(*top->view(), "favoritesScreenButton") : nullptr;
                auto* presenter = dynamic_cast<WindowPresenter*>(Presenter::current().get());
                RefPtr<Window> window = presenter ? presenter->window() : nullptr;
                if (!button || !window)
                    return false;
                Point centre = button->convertPointToView({ button->bounds().size.width / 2, button->bounds().size.height / 2 }, nullptr);
                RefPtr<View> hit = window->hitTest(centre);
                return hit && (hit == button || hit->isDescendantOfView(*button));
            });
            if (button) {
                clickOnMain(*button);
                screenShown = waitOnMainUntil([&] {
                    auto* screen = dynamic_cast<KPFavoritesViewController*>(topScreen().get());
                    auto* grid = screen && screen->isViewLoaded() ? screen->actionsView() : nullptr;
                    return grid && grid->numberOfItemsInSection(*grid, 0) == 1 && grid->actionForIndexPath({ 0, 0 })->uid() == favoriteUID;
                });
            }
        }
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });

    const char* command[] = { "orvex", "launcher" };
    int status = hostMain(2, const_cast<char**>(command));
    person.join();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(menuShown) << "the star opened the menu with the favorite";
    EXPECT_TRUE(ran) << "a click on the favorite ran it";
    EXPECT_EQ(watcher->endings(), std::vector<std::string> { std::string(favoriteUID) + " 0" });
    EXPECT_TRUE(screenShown) << "the favorites screen showed the favorite as its one tile";

    KPActionPerformer::actionPerformer()->removeDelegate(watcher.get());
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    KPOrvexSupport::setOrvexSupport(nullptr);
}

} // namespace
