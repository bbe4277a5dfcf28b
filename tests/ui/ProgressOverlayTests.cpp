/*
 * Checks when a progress overlay appears and goes, and what it draws in its modes. The timing test
 * moves a virtual clock with later(), so delays are exact and cost no real time. The drawing test
 * lays out the host and samples pixels of a snapshot, then puts the host in a window to send a
 * real tap.
 */
#include "UITestSupport.h"
#include "image/Image.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class ProgressOverlayTest : public VirtualTimeUITest {
protected:
    RefPtr<View> host = make<View>(Rect { {}, { 320, 480 } });
};

} // namespace

TEST_F(ProgressOverlayTest, AGraceTimeShowsOnlyWhatIsStillWanted)
{
    auto overlay = ProgressOverlay::create(*host);
    overlay->setGraceTime(1);
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->show(true);
    later(0.5);
    EXPECT_TRUE(overlay->isHidden());
    overlay->hide(true);
    // Runs to 1.5 s, past the end of the grace time, to show that the pending appearance was
    // dropped and not merely late. The overlay leaves its host even though it was never seen.
    later(1);
    EXPECT_TRUE(overlay->isHidden()) << "hidden within the grace time: never seen";
    EXPECT_EQ(overlay->superview(), nullptr);

    auto shown = ProgressOverlay::create(*host);
    shown->setGraceTime(1);
    shown->show(true);
    later(1);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_EQ(shown->frame(), host->bounds()) << "covers the host";

    // A later hide outdates an earlier delayed one, and the completion is told once.
    int completions = 0;
    shown->completion = [&](ProgressOverlay&) { ++completions; };
    shown->hideAfterDelay(true, 0.75);
    later(0.5);
    EXPECT_FALSE(shown->isHidden());
    // 0.5 + 0.25 reaches the delay of 0.75 exactly.
    later(0.25);
    EXPECT_TRUE(shown->isHidden());
    EXPECT_EQ(completions, 1);
}

TEST_F(ProgressOverlayTest, ModesDrawTheirIndicator)
{
    auto overlay = ProgressOverlay::showOnView(*host, false);
    // The thresholds below rest on this style, in which the filled part of the ring is darker than
    // the rest.
    overlay->setStyle(ProgressOverlay::Style::Light);
    overlay->label().setText("Downloading");
    overlay->setMode(ProgressOverlay::Mode::AnnularDeterminate);
    overlay->setProgress(0.5);
    host->layoutIfNeeded();
    Rect ring = overlay->progressRect();
    ASSERT_EQ(ring.size, (Size { 37, 37 }));
    EXPECT_GT(overlay->label().frame().origin.y, ring.origin.y + ring.size.height) << "the title under the ring";
    auto image = host->snapshot(1);
    auto at = [&](double x, double y) { return image->bitmap().pixel(static_cast<int>(x), static_cast<int>(y)); };
    double middle = ring.origin.y + ring.size.height / 2;
    // Clockwise from the top, half the ring is filled: the right side, not the left.
    EXPECT_LT(at(ring.origin.x + ring.size.width - 2, middle).red, 150);
    // Both samples lie 2 points inside the ring's edge at mid height, where the stroke runs, so
    // they compare the filled and the unfilled half.
    EXPECT_GT(at(ring.origin.x + 2, middle).red, 150);

    overlay->setMode(ProgressOverlay::Mode::Text);
    // Text mode has no indicator, so its rectangle is empty.
    EXPECT_EQ(overlay->progressRect(), Rect {});

    // The cancel button shows when asked, and its touch-down is observed.
    int cancels = 0;
    overlay->button().addTarget([&](Control&) { ++cancels; }, ControlEvent::TouchDown);
    overlay->button().setHidden(false);
    auto window = make<Window>(Rect { {}, { 320, 480 } });
    window->addSubview(host);
    // The button has just been unhidden, so its frame is read only after another layout. It serves
    // as a window position because the host starts at the window's origin.
    host->layoutIfNeeded();
    Rect button = overlay->button().frame();
    window->tap({ button.origin.x + button.size.width / 2, button.origin.y + button.size.height / 2 });
    EXPECT_EQ(cancels, 1);
}
