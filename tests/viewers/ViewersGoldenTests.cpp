/*
 * Draws the viewer screens in an off-screen window and compares them with stored pictures. The
 * fixture sets the device and appearance before the window is used; a test then builds its screen,
 * presents it without animation, lets pending work finish and compares. The picture's file name
 * joins the screen name with the device and style, so each test needs one stored picture per look
 * and screen. Screens that load something in the background wait for it first, as an early drawing
 * would differ.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPActionIconEditor.h"
#include "viewers/KPActionIconEditor_Photo.h"
#include "viewers/KPColorChooserHost.h"
#include "viewers/KPLocationViewController.h"
#include "viewers/KPMapViewController.h"
#include "ui/MapView.h"
#include "utilities/KPLocation.h"
#include "model/KPAction.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPPhotoActionIcon.h"
#include "runtime/Clock.h"
#include "viewers/KPColorChooser_Swatches.h"
#include "viewers/KPImageViewController.h"
#include "viewers/KPRateView.h"
#include "viewers/KPScheduleEditor_EndRepeat.h"
#include "viewers/KPTextViewController.h"
#include "loop/RunLoop.h"
#include "avtasks/VisionTestSupport.h"
#include "ui/Button.h"
#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPImageGalleryController.h"
#include "tasks/media/KPPhotoEditorViewController.h"
#include "model/KPSchedule.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "support/GoldenImage.h"
#include "support/VirtualClock.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/Window.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

namespace {

struct ViewersLook {
    const char* device;
    InterfaceStyle style;
};

// Gives names such as "phone-375-dark". They are part of the stored file names, so changing the
// form here means renaming the pictures.
std::string viewersLookName(const ViewersLook& look)
{
    return std::string(look.device) + (look.style == InterfaceStyle::Dark ? "-dark" : "-light");
}

// Each viewer on a phone and a tablet, in the light and the dark appearance.
class ViewersGolden : public ViewerTest, public testing::WithParamInterface<ViewersLook> {
protected:
    void SetUp() override
    {
        // Device and style are set before the base set-up, so that whatever it builds already
        // finds them.
        DeviceProfile::setCurrent(GetParam().device);
        Appearance::setCurrentInterfaceStyle(GetParam().style);
        ViewerTest::SetUp();
        bool dark = GetParam().style == InterfaceStyle::Dark;
        // The window gets a plain background to match the style, so the areas a screen leaves
        // uncovered have a fixed colour.
        presenter->window()->setBackgroundColor(dark ? Color::create(0, 0, 0) : Color::create(1, 1, 1));
    }
    void TearDown() override
    {
        ViewerTest::TearDown();
        // Goes back to the phone profile after the base has cleaned up, so a tablet look does not
        // carry over into tests that run later.
        DeviceProfile::setCurrent("phone-375");
    }

    void show(RefPtr<ViewController> screen)
    {
        // Presented without animation, so that no half-finished transition can end up in the
        // picture.
        ASSERT_TRUE(root().presentViewController(NavigationController::create(std::move(screen)), false));
        drain();
    }

    void expectGolden(const std::string& screen)
    {
        // Order matters: pending work first, since it may still change the views, then the window
        // update, then the comparison. For "rate-view" on a dark tablet the file is
        // "rate-view-tablet-768-dark".
        drain();
        presenter->window()->update();
        OrvexTest::expectMatchesGolden(*presenter->window(), "tests/viewers/golden", screen + "-" + viewersLookName(GetParam()));
    }

    // Time stands at noon on 1 May 2026 UTC, so a screen that shows or depends on the date looks
    // the same on each run. As a member it exists before SetUp and until after TearDown.
    OrvexTest::VirtualClock m_clock { OrvexTest::utc(2026, 5, 1, 12) };
};

// A picture with something to see in it: bands of colour.
RefPtr<Image> viewersSampleImage()
{
    auto image = UIImageExtended::imageWithColor(*Color::create(0.95, 0.75, 0.2), { 300, 200 });
    auto band = UIImageExtended::imageWithColor(*Color::create(0.2, 0.45, 0.85), { 300, 80 });
    return UIImageExtended::combinedImage(*image, *band);
}

} // namespace

TEST_P(ViewersGolden, TextViewer)
{
    auto viewer = KPTextViewController::newInstance();
    viewer->setIsNew(true);
    viewer->setTitle("New Text");
    viewer->setText("Buy milk\nCall Anne about the trip");
    show(viewer);
    expectGolden("text-viewer");
}

TEST_P(ViewersGolden, ImageViewer)
{
    auto viewer = KPImageViewController::newInstance();
    viewer->setTitle("View Image");
    viewer->setImage(viewersSampleImage());
    show(viewer);
    expectGolden("image-viewer");
}

TEST_P(ViewersGolden, RateView)
{
    auto host = make<ViewController>();
    host->setTitle("Rate");
    auto rate = make<KPRateView>();
    // The next test builds the same screen and compares it with this picture, so title, rate and
    // frame must be changed in both places together.
    rate->setRate(3);
    rate->setFrame({ { 40, 120 }, rate->sizeThatFits({}) });
    host->view()->addSubview(rate);
    show(host);
    expectGolden("rate-view");
}

// The comparison tells one star or one letter more from the stored screen, while the screen as it was
// matches it.
TEST_P(ViewersGolden, OneStarOrLetterMoreDoesNotMatch)
{
    struct Case {
        const char* name;
        const char* title;
        int32_t rate;
        bool matches;
    };
    // The first row guards the other two: without a match for the unchanged screen, a comparison
    // that rejects everything would pass as well.
    const Case cases[] = {
        { "as stored", "Rate", 3, true },
        { "a fourth star", "Rate", 4, false },
        { "one letter changed", "Rata", 3, false },
    };
    // Borrows the picture stored for the rate view test; there is none of its own for this test.
    auto golden = OrvexTest::storedGolden("tests/viewers/golden", "rate-view-" + viewersLookName(GetParam()));
    ASSERT_TRUE(golden);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = make<ViewController>();
        host->setTitle(c.title);
        auto rate = make<KPRateView>();
        rate->setRate(c.rate);
        rate->setFrame({ { 40, 120 }, rate->sizeThatFits({}) });
        host->view()->addSubview(rate);
        show(host);
        drain();
        // Draws and compares by hand, because expectGolden would report the wanted differences as
        // failures.
        auto rendered = OrvexTest::renderForGolden(*presenter->window());
        ASSERT_TRUE(rendered);
        // The sizes must agree first, so that a mismatch below comes from the pixels and not from
        // a picture of another size.
        ASSERT_EQ(rendered->pixelWidth(), golden->pixelWidth());
        ASSERT_EQ(rendered->pixelHeight(), golden->pixelHeight());
        auto difference = OrvexTest::compareWithGolden(*rendered, *golden);
        EXPECT_EQ(difference.matches(), c.matches) << difference.changed << " changed, " << difference.antiAliased << " anti-aliased";
        // The screen is taken down again so the next case can be presented from the same root
        // controller.
        root().dismissViewController(false);
        drain();
    }
}

TEST_P(ViewersGolden, EndRepeatEditor)
{
    auto schedule = make<KPSchedule>();
    // Both a count and an end date are set, so the editor has a value for either way of ending.
    schedule->setEndAfterNTimes(12);
    schedule->setEndAfterDate(OrvexTest::utc(2026, 12, 24));
    auto editor = KPScheduleEditor_EndRepeat::newInstance();
    editor->setSchedule(schedule);
    show(editor);
    expectGolden("end-repeat-editor");
}

TEST_P(ViewersGolden, ColorChooser)
{
    // Adds three recent colours with fixed parts: red 0.5, for example, gives (0.5, 0.3, 0.5).
    for (double red : { 0.0, 0.5, 1.0 })
        KPSettings::getInstance().addRecentColor(Color::create(red, 0.3, 1 - red));
    // A fully transparent colour joins the recent ones, so the picture also covers how that is
    // drawn.
    KPSettings::getInstance().addRecentColor(Color::create(0, 0, 0, 0));
    auto host = KPColorChooserHost::newInstance();
    host->setTitle("Colour");
    host->setColor(Color::create(0.2, 0.5, 0.8));
    show(host);
    expectGolden("color-sliders");
    host->segColorChooser().setSelectedSegmentIndex(1);
    // The test calls the change handler itself after setting the segment, so that the chooser
    // shown follows the selection.
    host->colorChooserChanged();
    expectGolden("color-palette");
    host->segColorChooser().setSelectedSegmentIndex(2);
    host->colorChooserChanged();
    // Equals the middle one of the recent colours added above, so the current colour is also found
    // among those listed.
    host->setColor(Color::create(0.5, 0.3, 0.5));
    expectGolden("color-recent");
}

TEST_P(ViewersGolden, ActionIconEditor)
{
    auto action = KPAction::actionWithUid("golden-icon", "Icons", nullptr, 0, nullptr, nullptr, nullptr);
    action->setActionIcon(KPCustomActionIcon::iconWithFileName("701-star.png", Color::create(1, 1, 1), Color::create(0.17, 0.42, 0.77)));
    auto host = make<ViewController>();
    // The host is on screen before the editor is opened from it.
    show(host);
    auto editor = KPActionIconEditor::execute(host.get(), action.get(), nullptr, true);
    // The wallpaper is set once the editor exists, so the drain below has to follow before the
    // picture is taken.
    editor->setIconSectionWallpaper(viewersSampleImage());
    drain();
    expectGolden("action-icon-editor");
}

TEST_P(ViewersGolden, PhotoIconEditor)
{
    auto editor = KPActionIconEditor_Photo::newInstance();
    editor->setIconEntry(make<KPPhotoActionIcon>());
    editor->setContactImage(viewersSampleImage());
    show(editor);
    presenter->window()->update();
    // The picture is not there at once: the window is laid out, then time passes, and the next
    // line makes sure that it has arrived before the comparison.
    later(0.4);
    ASSERT_TRUE(editor->picture());
    expectGolden("photo-icon-editor");
}

TEST_P(ViewersGolden, LocationPicker)
{
    auto place = KPLocation::locationWithLatitude(48.2082, 16.3738, Value(), 0);
    place->setName("Cathedral");
    place->setRadius(250);
    auto picker = KPLocationViewController::newInstance();
    picker->setTitle("Cathedral");
    picker->setLocation(place);
    show(picker);
    presenter->window()->update();
    // Time passes after the layout so the map and the place's circle can settle before the
    // drawing.
    later(0.6);
    expectGolden("location-picker");
}

TEST_P(ViewersGolden, MapViewer)
{
    auto viewer = KPMapViewController::newInstance();
    viewer->setTitle("Map");
    // Region and marker are set before the viewer is shown, so its first drawing already has them.
    // The marker lies close to the centre, inside the region.
    viewer->mapView().setRegion({ 52.52, 13.405 }, 2000, 2000);
    viewer->mapView().addAnnotation({ { 52.521, 13.41 }, "Tower" });
    show(viewer);
    expectGolden("map-viewer");
}

TEST_P(ViewersGolden, PhotoEditor)
{
    auto editor = KPPhotoEditorViewController::create(viewersSampleImage(), nullptr);
    // Aspect and effect are chosen before the editor is presented, so the picture shows them
    // applied and not the editor's starting state.
    editor->setAspectIndex(1);
    editor->setLook(PhotoEffects::Effect::Sepia);
    show(editor);
    expectGolden("photo-editor");
}

TEST_P(ViewersGolden, ImageGallery)
{
    // The Camera button's state follows the machine's cameras: none here.
    auto camera = make<OrvexTest::StillFrameCamera>();
    camera->present = false;
    // The camera replaces the machine's own as long as this object lives, so it must stay in scope
    // until the comparison is done.
    OrvexTest::ScopedCamera installed { camera };
    auto gallery = KPImageGalleryController::imageGalleryController();
    gallery->setTitle("Gallery");
    // A text stands between the two pictures to cover a gallery given something that is not an
    // image.
    gallery->setImages(*Array::create({ Value(viewersSampleImage()), Value(String("not a picture")),
        Value(UIImageExtended::imageWithColor(*Color::create(0.3, 0.7, 0.4), { 60, 120 })) }));
    show(gallery);
    presenter->window()->update();
    // Thumbnails arrive later through the run loop, so the test waits until each entry has one;
    // drawing earlier would give a picture that depends on timing.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] {
        return std::ranges::all_of(gallery->entries(), [](const auto& entry) { return entry->currentThumbnail() != nullptr; });
    }));
    expectGolden("image-gallery");
}

TEST_P(ViewersGolden, CameraPicker)
{
    auto camera = make<OrvexTest::StillFrameCamera>();
    camera->setFrame(viewersSampleImage());
    OrvexTest::ScopedCamera installed { camera };
    auto screen = KPCameraPickerController::newInstance();
    screen->setTitle("Take Photo");
    show(screen);
    // Both conditions are needed: the camera may be ready a moment before the button is enabled,
    // and the button's look is part of the picture.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return screen->canTakePicture() && screen->shutterButton()->isEnabled(); }));
    expectGolden("camera-picker");
    screen->doCancel();
    drain();
}

// Runs each test above once per look, two devices in two styles.
INSTANTIATE_TEST_SUITE_P(Looks, ViewersGolden,
    testing::Values(ViewersLook { "phone-375", InterfaceStyle::Light }, ViewersLook { "phone-375", InterfaceStyle::Dark },
        ViewersLook { "tablet-768", InterfaceStyle::Light }, ViewersLook { "tablet-768", InterfaceStyle::Dark }),
    [](const testing::TestParamInfo<ViewersLook>& info) {
        std::string name = viewersLookName(info.param);
        // GoogleTest allows just letters, digits and underscores in these names, so
        // "phone-375-dark" becomes "phone_375_dark". The stored file names keep their dashes.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
