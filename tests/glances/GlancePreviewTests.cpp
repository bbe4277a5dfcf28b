/*
 * Exercises the glance preview screen: its zoom, tile size, size choices, wallpaper, colours and
 * independence from the glance it is given. A test ties a glance to an action, presents the
 * preview through a scripted presenter, then works the options popover by hand and reads the
 * result off the preview or the shared settings. The settings, the current presenter and the host
 * support object are process-wide, so the fixture sets or clears them around each test. The last
 * test uses a window on a virtual display instead and reads a pixel from it.
 */
#include "GlanceTestSupport.h"
#include "glance/KPGlance.h"
#include "glance/KPGlancePreviewController.h"
#include "glance/KPGlancePreviewController_Options.h"
#include "glance/KPGlanceText.h"
#include "glance/KPGlanceView.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPWallpaperDataSource.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "support/VirtualDisplay.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ScriptedPresenter.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/WindowPresenter.h"
#include "viewers/KPDataDescriptor_Glance.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace GlanceTest;

namespace {

// A host whose launcher cells are 90 points.
class CellSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(CellSupport, KPOrvexSupport)
public:
    CellSupport() = default;
    Size actionIconSize(bool) const override { return { 90, 90 }; }
};

class GlancePreview : public GlanceTest::GlanceTest {
protected:
    GlancePreview()
        : m_presenter(ScriptedPresenter::create())
    {
        Presenter::setCurrent(m_presenter);
        KPSettings& settings = KPSettings::getInstance();
        // The settings are a singleton, so a known state is written before each test. Later
        // assertions lean on these values: the disabled wallpaper switch on the empty name, the
        // dark mode alpha on the opaque white background.
        settings.setWallpaper(String());
        settings.setGlancePreviewShowBounds(false);
        settings.setGlancePreviewShowWallpaper(true);
        settings.setBackgroundColor(Color::create(1, 1, 1, 1));
        settings.setAutomaticDarkMode(true);
    }
    ~GlancePreview() override
    {
        // Clears what a test may have installed, whether or not it did, so that a wallpaper or the
        // 90 point host cannot reach the next test. The main loop is drained last, until runOnce
        // reports nothing more to run.
        KPSettings::getInstance().setWallpaper(String());
        KPOrvexSupport::setOrvexSupport(nullptr);
        Presenter::setCurrent(nullptr);
        while (RunLoop::main().runOnce()) { }
    }

    static RefPtr<KPGlance> glanceOf(const RefPtr<KPAction>& action, int32_t background = 0)
    {
        auto root = make<KPGlance>();
        root->setAvailableForGlanceSizes(0xF);
        root->setBackgroundColor(background);
        root->addGlanceObject(KPGlanceText::textWithText("Now"));
        root->setAction(action.get());
        action->setGlance(root);
        return root;
    }

    static RefPtr<KPAction> action(int64_t size = 1, uint32_t columns = 1, uint32_t rows = 1)
    {
        auto made = KPAction::actionWithUid("6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D", "Preview", nullptr, 0);
        made->setActionIconSize(size);
        made->setCustomActionIconSizeCols(columns);
        made->setCustomActionIconSizeRows(rows);
        return made;
    }

    // The preview shown as the glance presenter shows it: pushed in a navigation controller.
    RefPtr<KPGlancePreviewController> show(const RefPtr<KPGlance>& glance)
    {
        auto preview = KPGlancePreviewController::newInstance();
        preview->setGlance(glance);
        auto navigation = NavigationController::create(preview);
        EXPECT_TRUE(m_presenter->rootViewController()->presentViewController(navigation, false));
        // A fixed 375 by 600 frame makes the layout predictable: the tile's centre is expected at
        // 187.5, 300, half of each side.
        preview->view()->setFrame({ {}, { 375, 600 } });
        preview->view()->layoutIfNeeded();
        return preview;
    }

    void dismissAll() { m_presenter->rootViewController()->dismissViewController(false); }

    RefPtr<KPGlancePreviewController_Options> options(KPGlancePreviewController& preview)
    {
        preview.showOptions();
        // The cast gives null when another controller, or none, was presented. The check is an
        // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
        // callers can assert on the result themselves.
        auto shown = RefPtr<KPGlancePreviewController_Options>(
            dynamic_cast<KPGlancePreviewController_Options*>(preview.presentedViewController().get()));
        EXPECT_TRUE(shown);
        return shown;
    }

    RefPtr<ScriptedPresenter> m_presenter;
};

} // namespace

ORVEX_DEFINE_CLASS(CellSupport)

TEST_F(GlancePreview, ZoomGoesFromOneToTwoInStepsOfAFifth)
{
    auto preview = show(glanceOf(action()));
    auto popover = options(*preview);
    ASSERT_TRUE(popover);
    EXPECT_DOUBLE_EQ(preview->floatScale(), 1.0);
    EXPECT_FALSE(popover->btnZoomOut().isEnabled());
    EXPECT_FALSE(popover->btnZoomToActualSize().isEnabled());
    std::vector<double> steps;
    // One tap more than needed: five steps of 0.2 lead from 1.0 to 2.0, and the sixth must leave
    // 2.0 unchanged.
    for (int tap = 0; tap < 6; ++tap) {
        popover->doZoomIn();
        steps.push_back(preview->floatScale());
    }
    EXPECT_EQ(steps, (std::vector<double> { 1.2, 1.4, 1.6, 1.8, 2.0, 2.0 }));
    EXPECT_FALSE(popover->btnZoomIn().isEnabled());
    EXPECT_TRUE(popover->btnZoomOut().isEnabled());
    // This scale counts in tenths, so 20 is the 2.0 reached above. One call is too high and one
    // too low, and neither may be clamped: clamping 9 would give 10 instead of leaving 20.
    preview->setScale(25);
    preview->setScale(9);
    EXPECT_EQ(preview->scale(), 20) << "values outside 10 to 20 are ignored";
    popover->doZoomToActualSize();
    EXPECT_EQ(preview->scale(), 10);
    EXPECT_TRUE(popover->btnZoomIn().isEnabled());
}

TEST_F(GlancePreview, TheTileIsTheLaunchersCellTimesTheSizeAndTheZoom)
{
    // Size 4 spans two of this host's 90 point cells across and one down, hence the 180 by 90
    // below.
    KPOrvexSupport::setOrvexSupport(make<CellSupport>());
    auto preview = show(glanceOf(action(4)));
    KPActionCellViewV2& tile = preview->tileView();
    EXPECT_EQ(tile.bounds().size, (Size { 180, 90 })) << "a Wide tile is two cells";
    EXPECT_EQ(tile.center(), (Point { 187.5, 300 }));
    preview->zoomIn();
    preview->view()->layoutIfNeeded();
    EXPECT_EQ(tile.bounds().size, (Size { 180, 90 })) << "the tile draws at its own size";
    EXPECT_DOUBLE_EQ(tile.transform().a, 1.2);
    // Zoom is a transform, not a resize: the bounds stay 180 wide while the frame, which includes
    // the transform, becomes 180 times 1.2, or 216.
    EXPECT_DOUBLE_EQ(tile.frame().size.width, 216);
    EXPECT_TRUE(tile.glance()) << "the glance is on the tile";
}

TEST_F(GlancePreview, TheOptionsOfferACustomSizeOnlyForAnActionThatHasOne)
{
    auto wide = show(glanceOf(action(1, 3, 1)));
    auto popover = options(*wide);
    ASSERT_EQ(popover->segActionIconSize().numberOfSegments(), 4u);
    EXPECT_EQ(popover->segActionIconSize().titleForSegmentAtIndex(3), "3x1");
    EXPECT_EQ(popover->segActionIconSize().selectedSegmentIndex(), 0);
    // Selecting the segment and then calling the handler directly plays a user's tap. Index 3 is
    // stored as size 8 while index 0 stands for size 1, so segment indexes and size values are not
    // interchangeable.
    popover->segActionIconSize().setSelectedSegmentIndex(3);
    popover->actionIconSizeChanged();
    EXPECT_EQ(wide->actionIconSize(), 8);
    EXPECT_EQ(wide->tileView().actionIconSize(), 8);
    dismissAll();

    auto plain = show(glanceOf(action(1, 1, 1)));
    EXPECT_EQ(options(*plain)->segActionIconSize().numberOfSegments(), 3u);
}

TEST_F(GlancePreview, TheWallpaperSwitchNeedsAWallpaper)
{
    auto preview = show(glanceOf(action()));
    auto popover = options(*preview);
    EXPECT_FALSE(popover->chkShowWallpaper().isEnabled());
    EXPECT_FALSE(preview->wallpaperView());
    EXPECT_DOUBLE_EQ(preview->tileView().textColor()->red(), 0) << "black text on the default white";
    popover->chkShowBounds().setOn(true);
    popover->showBoundsChanged();
    EXPECT_TRUE(KPSettings::getInstance().glancePreviewShowBounds());
    EXPECT_TRUE(preview->tileView().glanceView().showBorder());
    dismissAll();

    KPWallpaperDataSource::wallpaperDataSource()->loadWallpapers();
    auto names = KPWallpaperDataSource::wallpaperDataSource()->wallpapers();
    ASSERT_FALSE(names.empty()) << "the bundle has wallpapers";
    // The setting is written before the next preview is built, so that one finds a wallpaper; the
    // first preview was dismissed above without one.
    KPSettings::getInstance().setWallpaper(names.front());
    auto shown = show(glanceOf(action()));
    ASSERT_TRUE(shown->wallpaperView());
    EXPECT_EQ(shown->wallpaperView()->frame(), shown->view()->bounds());
    auto shownOptions = options(*shown);
    EXPECT_TRUE(shownOptions->chkShowWallpaper().isEnabled());
    shownOptions->chkShowWallpaper().setOn(false);
    shownOptions->showWallpaperChanged();
    EXPECT_FALSE(shown->wallpaperView());
}

TEST_F(GlancePreview, ColoursFollowTheAppearanceAndTheGlanceBackground)
{
    // The fixture's white background has alpha 1 and automatic dark mode is on, so the 0.5 comes
    // from the dark appearance.
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    auto dark = show(glanceOf(action()));
    EXPECT_DOUBLE_EQ(dark->view()->backgroundColor()->alpha(), 0.5) << "white at half alpha in dark mode";
    dismissAll();
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
    auto black = show(glanceOf(action(), KPGlanceObject::Black));
    EXPECT_DOUBLE_EQ(black->tileView().textColor()->red(), 1) << "white text on a black glance";
}

TEST_F(GlancePreview, ThePreviewLeavesTheGlanceAsItWas)
{
    auto owner = action();
    auto glance = glanceOf(owner);
    auto preview = show(glance);
    // The preview works on an object of its own. The change to size 2 must stay inside it, which
    // is why the owner still reads 1.
    EXPECT_NE(preview->glance().get(), glance.get());
    preview->setActionIconSize(2);
    preview->actionIconSizeChanged();
    EXPECT_EQ(owner->actionIconSize(), 1);
    EXPECT_EQ(glance->glanceObjectCount(), 1u);
}

TEST_F(GlancePreview, TheGlancePresenterOpensThePreviewInAWindow)
{
    OrvexTest::VirtualDisplayPresenter display;
    if (!display.isAvailable()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    RefPtr<WindowPresenter> presenter = display.presenter();
    ASSERT_TRUE(presenter);
    auto root = make<ViewController>();
    auto navigation = NavigationController::create(root);
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(navigation, false));
    auto presenterOfGlances = make<KPDataDescriptor_Glance>();
    auto glance = glanceOf(action(), KPGlanceObject::Black);
    EXPECT_TRUE(presenterOfGlances->canPreviewData(Value(glance), nullptr));
    presenterOfGlances->previewData(Value(glance), "Glance", root.get());
    // The condition is polled while the window is served, since the preview need not be on top
    // when previewData returns. It is looked up again afterwards because the condition hands back
    // only a bool.
    ASSERT_TRUE(OrvexTest::serveWindowUntil(*presenter,
        [&] { return dynamic_cast<KPGlancePreviewController*>(navigation->topViewController().get()) != nullptr; }));
    auto* preview = dynamic_cast<KPGlancePreviewController*>(navigation->topViewController().get());
    ASSERT_TRUE(preview);
    double scale = presenter->scale();
    auto tilePixel = [&] {
        // The tile's rectangle is converted to window coordinates in points, then multiplied by
        // the display scale because pixelAt takes pixels. The sample sits midway across, 8 points
        // below the top edge: 16 pixels at scale 2.
        Rect tile = preview->tileView().convertRectToView(preview->tileView().bounds(), nullptr);
        return presenter->pixelAt(static_cast<int>((tile.origin.x + tile.size.width / 2) * scale),
            static_cast<int>((tile.origin.y + 8) * scale));
    };
    // Drawing may come later than layout, so the pixel is read anew on each pass. The read in the
    // message happens only when the check fails.
    EXPECT_TRUE(OrvexTest::serveWindowUntil(*presenter, [&] { return tilePixel() == 0x000000FFu; }))
        << "the black glance is drawn on the tile in the window: " << std::hex << tilePixel();
    presenter->rootViewController()->dismissViewController(false);
}
