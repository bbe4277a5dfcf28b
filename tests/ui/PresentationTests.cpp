/*
 * Checks where popovers and form sheets are placed, how a device profile changes that, and how a
 * tap outside closes a popover. Some frames are read from a presented screen; others are computed
 * by presentedFrameInWindowBounds() without presenting anything. On a phone a popover stays one
 * only if its delegate says so, and a tablet keeps it either way.
 */
#include "UITestSupport.h"
#include "ui/BarButtonItem.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class StaysAPopover final : public PopoverPresentationControllerDelegate {
public:
    std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        PopoverPresentationController&) override
    {
        // None keeps the popover as it is; an empty optional leaves the choice to the device's own
        // rule.
        return stays ? std::optional(ModalPresentationStyle::None) : std::nullopt;
    }
    void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) override { ++dismissed; }

    bool stays { true };
    int dismissed { 0 };
};

class PresentationTest : public ScriptedUITest {
protected:
    void TearDown() override
    {
        // The profile is shared by the whole process, so a test that switched to the tablet must
        // not leave it for the next one, which counts on phone behaviour.
        DeviceProfile::setCurrent("phone-375");
        ScriptedUITest::TearDown();
    }
    RefPtr<ViewController> popoverFrom(View& source, Rect rect)
    {
        auto popover = make<ViewController>();
        popover->setModalPresentationStyle(ModalPresentationStyle::Popover);
        popover->setPreferredContentSize({ 300, 80 });
        popover->popoverPresentationController()->setSourceView(&source);
        popover->popoverPresentationController()->setSourceRect(rect);
        // The fixture owns the delegate, so it outlives the popovers the tests hold in local
        // variables.
        popover->popoverPresentationController()->setDelegate(&delegate);
        return popover;
    }

    StaysAPopover delegate;
};

} // namespace

TEST_F(PresentationTest, PopoversSitByTheirAnchorAndGoOnATapOutside)
{
    RefPtr<Window> window = presenter->window();
    Rect bounds = window->bounds();
    auto popover = popoverFrom(*root().view(), { { 20, 100 }, { 40, 30 } });
    ASSERT_TRUE(root().presentViewController(popover, false));
    drain();
    window->update();
    // Centred under the anchor, whose middle is at x = 40, a 300 wide popover would start at -110;
    // it is moved to the 10 point margin. Its top is the anchor's bottom, 100 + 30.
    EXPECT_EQ(popover->view()->frame(), (Rect { { 10, 130 }, { 300, 80 } })) << "below, kept off the edge";

    window->tap({ 100, 150 });
    EXPECT_EQ(root().presentedViewController(), popover) << "a tap inside stays inside";
    window->tap({ 100, 400 });
    drain();
    EXPECT_EQ(root().presentedViewController(), nullptr);
    EXPECT_EQ(delegate.dismissed, 1);

    // Near the bottom it opens upwards; without the delegate's say-so a phone shows it full screen.
    auto low = popoverFrom(*root().view(), { { 200, bounds.size.height - 40 }, { 40, 30 } });
    // The anchor ends 10 points above the bottom, too little for 80 points of height, so the
    // popover's lower edge meets the anchor's top instead.
    EXPECT_EQ(low->presentedFrameInWindowBounds(bounds).origin.y, bounds.size.height - 40 - 80);
    delegate.stays = false;
    EXPECT_EQ(low->presentedFrameInWindowBounds(bounds), bounds);
    ASSERT_TRUE(DeviceProfile::setCurrent("tablet-768"));
    EXPECT_EQ(low->presentedFrameInWindowBounds(bounds).size, (Size { 300, 80 })) << "a tablet keeps popovers";
}

TEST_F(PresentationTest, PopoversFromBarButtonsAndSheetsOnTablets)
{
    auto screen = make<ViewController>();
    auto item = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Add, {});
    screen->navigationItem().setRightBarButtonItem(item);
    auto window = make<Window>(Rect { {}, { 375, 667 } });
    window->setRootViewController(NavigationController::create(screen));
    // Lays out the navigation bar, so that the item has a shown view whose place can be read
    // below.
    window->update();
    auto popover = make<ViewController>();
    popover->setModalPresentationStyle(ModalPresentationStyle::Popover);
    popover->setPreferredContentSize({ 320, 235 });
    popover->popoverPresentationController()->setBarButtonItem(item);
    popover->popoverPresentationController()->setDelegate(&delegate);
    // Converting to a null view gives window coordinates, the same ones the popover's frame is in.
    Rect button = item->shownView()->convertRectToView(item->shownView()->bounds(), nullptr);
    Rect frame = popover->presentedFrameInWindowBounds(window->bounds());
    EXPECT_EQ(frame.origin.y, button.origin.y + button.size.height);
    EXPECT_EQ(frame.origin.x, 375 - 10 - 320) << "pushed left of the edge";

    auto sheet = make<ViewController>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    Rect pad { {}, { 768, 1024 } };
    EXPECT_EQ(sheet->presentedFrameInWindowBounds(pad), pad) << "a phone shows sheets whole";
    ASSERT_TRUE(DeviceProfile::setCurrent("tablet-768"));
    // Centred at its fixed size: (768 - 540) / 2 = 114 and (1024 - 620) / 2 = 202.
    EXPECT_EQ(sheet->presentedFrameInWindowBounds(pad), (Rect { { 114, 202 }, { 540, 620 } }));
}
