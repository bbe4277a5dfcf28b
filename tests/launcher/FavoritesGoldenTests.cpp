// The favorites screen and the radial favorites menu as a person sees them, against their golden
// images (scripts/update-golden writes them again).
#include "LauncherTestSupport.h"

#include "launcher/KPActionsFavoritesController.h"
#include "launcher/KPActionsFavoritesView.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "launcher/KPFavoritesViewController.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPCustomActionIcon.h"
#include "support/GoldenImage.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

constexpr const char* goldenFolder = "tests/launcher/golden";

class FavoritesGolden : public FavoritesTest {
protected:
    // Pins down what the images depend on: the device profile, the presenter, and five favorites
    // with fixed icons and a fixed ranking.
    FavoritesGolden()
    {
        DeviceProfile::setCurrent("phone-375");
        Presenter::setCurrent(ScriptedPresenter::create());
        struct Favorite {
            const char* name;
            const char* glyph;
            double red, green, blue;
        } favorites[] = {
            { "Weather", "715-globe-selected", 0.2, 0.45, 0.85 },
            { "Photos", "1191-file-type-image-selected", 0.9, 0.4, 0.2 },
            { "Podcast", "1193-file-type-audio-selected", 0.55, 0.3, 0.75 },
            { "Web Page", "1195-file-type-html-selected", 0.2, 0.65, 0.4 },
            { "Script", "1196-file-type-code-selected", 0.35, 0.35, 0.4 },
        };
        // Falls by one for each favorite, from 5 runs for Weather to 1 for Script, so no two tie
        // and their order in the images stays the same.
        int runs = 5;
        for (const auto& favorite : favorites) {
            auto action = addAction(favorite.name);
            action->setActionIcon(KPCustomActionIcon::iconWithFileName(
                favorite.glyph, Color::create(1, 1, 1, 1), Color::create(favorite.red, favorite.green, favorite.blue, 1)));
            m_store->updateAction(action, nullptr);
            // Runs lie ten minutes apart, counted back from m_now: Weather's go from 600 to 3000
            // seconds ago.
            for (int run = 0; run < runs; ++run)
                recordRun(*action, m_now.addingTimeInterval(-600.0 * (run + 1)));
            --runs;
        }
    }
    // The appearance outlives a test, and the screen test ends in dark, so light is put back here.
    ~FavoritesGolden() override
    {
        Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
        Presenter::setCurrent(nullptr);
    }
};

// The screen as the host shows it over its own: on the screen's ground, with captions that contrast with
// it, in either appearance; it follows a change of appearance while shown.
TEST_F(FavoritesGolden, TheFavoritesScreenShowsTilesAndTheAddTile)
{
    // The cast holds because the fixture's constructor made a ScriptedPresenter current.
    auto* presenter = static_cast<ScriptedPresenter*>(Presenter::current().get());
    RefPtr<Window> window = presenter->window();
    auto screen = KPFavoritesViewController::show();
    ASSERT_TRUE(screen);
    window->update();
    screen->favoritesSource()->setShowAddFavoriteAction(true);
    for (InterfaceStyle style : { InterfaceStyle::Light, InterfaceStyle::Dark }) {
        Appearance::setCurrentInterfaceStyle(style);
        // The same screen is kept for both styles, so the dark image also shows that it follows
        // the change.
        screen->reloadData();
        window->update();
        // Five favorites and the add tile. A wrong count stops the test before an image is
        // compared.
        ASSERT_EQ(screen->actionsView()->numberOfItemsInSection(*screen->actionsView(), 0), 6u);
        OrvexTest::expectMatchesGolden(*window, goldenFolder, style == InterfaceStyle::Dark ? "favorites-screen-dark" : "favorites-screen-light");
    }
}

TEST_F(FavoritesGolden, TheRadialMenuOpenOnTwoRings)
{
    // Pins the favorite with the fewest runs, so the menu mixes a pinned entry with ranked ones.
    KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID("Script-uid");
    auto window = make<Window>(Rect { {}, { 375, 667 } });
    auto root = make<ViewController>();
    window->setRootViewController(root);
    root->view()->setBackgroundColor(Color::create(0.15, 0.3, 0.5, 1));
    window->update();
    auto menu = make<KPActionsFavoritesController>();
    menu->setFavoritesDataSource(m_favorites);
    // Keeps the root's view showing behind the menu, so its blue ground is part of the image.
    menu->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    ASSERT_TRUE(root->presentViewController(menu, false));
    window->update();
    menu->favoritesView()->setExpanded(true);
    menu->favoritesView()->setEditing(true);
    window->update();
    // Still five: pinning Script doesn't list it a second time.
    ASSERT_EQ(menu->favoritesView()->itemViews().size(), 5u);
    OrvexTest::expectMatchesGolden(*window, goldenFolder, "radial-menu-open");

    // Goes on with the same menu, so the second image also covers closing one that was open.
    menu->setFavoritesAlignment(1);
    menu->favoritesView()->setExpanded(false);
    window->update();
    OrvexTest::expectMatchesGolden(*window, goldenFolder, "radial-menu-closed-right");
}

} // namespace
