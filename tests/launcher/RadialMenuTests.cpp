// The radial favorites menu: where its rings place the items on each device, how a finger opens it,
// highlights, taps and closes it, the ring of its temporary mode, and what its screen runs.
#include "LauncherTestSupport.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "launcher/KPActionCellView.h"
#include "launcher/KPActionsFavoritesController.h"
#include "launcher/KPActionsFavoritesView.h"
#include "launcher/KPRadialMenu.h"
#include "launcher/KPRadialMenuDelegate.h"
#include "launcher/KPRadialMenuTemporarilyModeAnimationView.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "runtime/Clock.h"
#include "ui/BlurView.h"
#include "ui/Button.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "support/TestSupport.h"
#include <mutex>
#include "ui/ScreenDriver.h"
#include "ui/Window.h"
#include <cmath>

using namespace Orvex;
using namespace LauncherTest;

namespace {

// Writes each callback as a short text in the order it arrives, so a test can compare a whole
// sequence of delegate calls and not only which ones were made.
class MenuRecorder final : public KPRadialMenuDelegate {
public:
    void radialMenuViewTapped(KPRadialMenu&, View& view, Point) override { calls.push_back("tap " + view.accessibilityIdentifier().utf8()); }
    void radialMenuViewLongPress(KPRadialMenu&, View& view, Point) override { calls.push_back("long " + view.accessibilityIdentifier().utf8()); }
    void radialMenuHighlightView(KPRadialMenu&, View& view, bool on) override
    {
        calls.push_back((on ? "light " : "unlight ") + view.accessibilityIdentifier().utf8());
    }
    void radialMenuExpanded(KPRadialMenu&, bool expanded) override { calls.push_back(expanded ? "opened" : "closed"); }
    std::string take() { return takeJoined(calls); }
    std::vector<std::string> calls;
};

Point centreOf(const View& view)
{
    Rect frame = view.frame();
    return { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
}

class RadialMenu : public FavoritesTest {
protected:
    // The device profile is shared by the whole process and the tests switch it, so it is put back
    // for whatever runs next.
    ~RadialMenu() override { DeviceProfile::setCurrent("phone-375"); }

    // A menu over a screen-sized superview, with `count` plain views to place.
    RefPtr<KPRadialMenu> menuWithViews(size_t count, bool leftAligned)
    {
        Size screen = DeviceProfile::current().screenSize;
        m_superview = make<View>(Rect { {}, screen });
        auto menu = make<KPRadialMenu>();
        menu->setLeftAligned(leftAligned);
        m_superview->addSubview(menu);
        menu->setFrame({ {}, screen });
        menu->setNeedsLayout();
        for (size_t index = 0; index < count; ++index) {
            // The position of -1000 marks an item as not placed: a view that layout passes over
            // keeps it, and the ring test counts the placed ones by it.
            auto item = make<View>(Rect { { -1000, -1000 }, { 1, 1 } });
            item->setAccessibilityIdentifier(String("item ") + String::number(int64_t(index)));
            menu->addSubview(item);
        }
        menu->layoutIfNeeded();
        return menu;
    }

    // Held by the fixture so that the superview outlasts menuWithViews(); the next call replaces
    // it.
    RefPtr<View> m_superview;
};

TEST_F(RadialMenu, RingsPlaceTheItemsAroundTheCorner)
{
    // Up to three views share a single ring of radius 180, and outerRadius is then unused. From
    // four on, the first three stay on the inner ring and the rest go to the outer one, as far as
    // it has room: nine views on phone-375 leave one unplaced, and eight on phone-320 leave one
    // too.
    struct Case {
        const char* device;
        size_t views;
        bool leftAligned;
        double innerRadius;
        double outerRadius;
        size_t placed;
    } cases[] = {
        { "phone-375", 1, true, 180, 0, 1 },
        { "phone-375", 3, false, 180, 0, 3 },
        { "phone-375", 4, true, 178.25, 278, 4 },
        { "phone-375", 8, false, 178.25, 292.85, 8 },
        { "phone-375", 9, true, 178.25, 292.85, 8 },
        { "phone-414-zoomed", 8, true, 178.25, 278, 7 },
        { "phone-320", 8, true, 178.25, 278, 7 },
        { "phone-414", 8, true, 178.25, 292.85, 8 },
        { "tablet-768", 2, true, 180, 0, 2 },
        { "tablet-768", 5, false, 241.28, 369, 5 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.device) + " " + std::to_string(entry.views) + (entry.leftAligned ? " left" : " right"));
        DeviceProfile::setCurrent(entry.device);
        double diameter = KPRadialMenu::itemDiameter();
        EXPECT_EQ(diameter, DeviceProfile::current().idiom == UserInterfaceIdiom::Pad ? 113 : 80);
        auto menu = menuWithViews(entry.views, entry.leftAligned);
        Size size = menu->frame().size;
        size_t placed = 0;
        for (size_t index = 0; index < entry.views; ++index) {
            const View& item = *menu->subviews()[index];
            if (item.frame().origin.x == -1000)
                continue;
            ++placed;
            EXPECT_EQ(item.frame().size.width, diameter);
            // Frames are placed by half the diameter in whole points.
            double half = double(int(diameter) / 2);
            // On the tablet the half is 56 and not 56.5, so a centre taken from the exact half
            // would be off by more than the tolerance below allows.
            Point centre { item.frame().origin.x + half, item.frame().origin.y + half };
            // Distances are taken from the bottom corner the menu is aligned to. Measuring from
            // the right edge for a right-aligned menu lets one pair of radii serve both sides.
            double across = entry.leftAligned ? centre.x : size.width - centre.x;
            double up = size.height - centre.y;
            double expected = entry.views <= 3 || index < 3 ? entry.innerRadius : entry.outerRadius;
            EXPECT_NEAR(std::hypot(across, up), expected, 0.01) << "item " << index;
        }
        EXPECT_EQ(placed, entry.placed) << "views past the outer ring's room are not placed";
    }

    // On a tablet whose root screen is too narrow for two columns, cells are those of a phone.
    DeviceProfile::setCurrent("tablet-768");
    Presenter::setCurrent(ScriptedPresenter::create());
    RefPtr<ViewController> root = Presenter::current()->rootViewController();
    ASSERT_TRUE(root);
    // Only the root view's width changes here while the profile stays that of the tablet, so the
    // diameter has to come from the current screen and not from the device alone.
    for (auto [width, diameter] : { std::pair { 500.0, 90 }, std::pair { 768.0, 113 } }) {
        root->view()->setFrame({ {}, { width, 1024 } });
        EXPECT_EQ(KPRadialMenu::itemDiameter(), diameter) << width;
    }
    // The root screen has a say in the diameter, so it is removed before the phone checks that
    // follow.
    Presenter::setCurrent(nullptr);

    DeviceProfile::setCurrent("phone-375");
    auto menu = menuWithViews(4, true);
    // The angles are measured upwards from the bottom edge. They lie evenly about the diagonal:
    // 16.02 and 73.98 are both 28.98 degrees away from 45.
    double expected[] = { 16.02, 45, 73.98 };
    for (size_t index = 0; index < 3; ++index) {
        Point centre = centreOf(*menu->subviews()[index]);
        double angle = std::atan2(menu->frame().size.height - centre.y, centre.x) * 180 / M_PI;
        EXPECT_NEAR(angle, expected[index], 0.05) << "inner item " << index;
    }
    EXPECT_EQ(KPRadialMenu::maxMenuViews(), 8);
}

// Puts a collapsed, left-aligned menu with three ranked favorites into a phone-sized window. The
// tests then act on it by touches and by moving the clock, and read the outcome from the recorder
// and the menu's frames.
class OpenMenu : public RadialMenu {
protected:
    OpenMenu()
    {
        int runs = 3;
        for (const char* name : { "Alpha", "Beta", "Gamma" }) {
            auto action = addAction(name);
            // Alpha gets three runs, Beta two and Gamma one, an hour apart, so usage ranks them in
            // that order and item 0 is Alpha in the tests below.
            for (int run = 0; run < runs; ++run)
                recordRun(*action, m_now.addingTimeInterval(-3600.0 * (run + 1)));
            --runs;
        }
        Presenter::setCurrent(ScriptedPresenter::create());
        m_window = make<Window>(Rect { {}, { 375, 667 } });
        m_window->setRootViewController(make<ViewController>());
        m_window->update();
        m_menu = make<KPActionsFavoritesView>();
        m_menu->setAnchorImage(Image::create(Bitmap::create(48, 48), 2));
        m_menu->anchorImageView()->setAccessibilityIdentifier("anchor");
        m_menu->setFavoritesDataSource(m_favorites);
        m_menu->setLeftAligned(true);
        m_window->rootViewController()->view()->addSubview(m_menu);
        // Closing places the menu in its corner.
        m_menu->setExpanded(true);
        m_menu->setExpanded(false);
        // Set only after the opening and closing above, so that the setup leaves nothing in the
        // recorder.
        m_menu->setDelegate(&m_recorder);
        m_menu->layoutIfNeeded();
    }

    ~OpenMenu() override { Presenter::setCurrent(nullptr); }

    Point inWindow(Point point) { return m_menu->convertPointToView(point, nullptr); }
    // All phases carry the same touch id, so Began, Moved and Ended count as one finger. Points
    // are given in the menu's coordinates and converted at the time of the call, which matters
    // because opening and closing change the menu's frame.
    void touch(TouchPhase phase, Point point) { m_window->sendTouch(7, phase, inWindow(point)); }
    // Needs an expanded menu that has been laid out; at() throws for an item that isn't there.
    Point itemCentre(size_t index) { return centreOf(*m_menu->itemViews().at(index)); }

    RefPtr<Window> m_window;
    RefPtr<KPActionsFavoritesView> m_menu;
    MenuRecorder m_recorder;
};

TEST_F(OpenMenu, TheAnchorOpensAndClosesAndTheDiscTakesTheFirstPlace)
{
    EXPECT_EQ(frameText(m_menu->frame()), "0,623 44x44") << "collapsed in the bottom left corner";
    EXPECT_EQ(frameText(m_menu->anchorImageView()->frame()), "4,4 36x36");
    EXPECT_EQ(m_menu->menuViewCount(), 0u);
    // Collapsed, the menu starts at y 623 and the anchor's centre is at 22,22 inside it, so the
    // tap lands at 22,645 in the window.
    m_window->tap(inWindow(centreOf(*m_menu->anchorImageView())));
    EXPECT_TRUE(m_menu->expanded());
    EXPECT_FALSE(m_menu->expandedTemporarily());
    // The menu opens before the tap is reported, so a delegate handling the anchor's tap already
    // finds it expanded.
    EXPECT_EQ(m_recorder.take(), "light anchor, opened, tap anchor, unlight anchor");
    m_menu->layoutIfNeeded();
    EXPECT_EQ(frameText(m_menu->frame()), "0,0 375x667");
    ASSERT_EQ(m_menu->itemViews().size(), 3u);
    EXPECT_EQ(m_menu->favoriteForView(*m_menu->itemViews()[0])->name(), "Alpha");
    ASSERT_TRUE(m_menu->backgroundDisc());
    // The disc uses up a place in the rings. With three items there are four views to place, so
    // two rings are needed and only the first two items fit on the inner one.
    EXPECT_EQ(m_menu->subviews()[0].get(), m_menu->backgroundDisc()) << "the disc is the first placed view";
    for (size_t index = 0; index < 3; ++index) {
        Point centre = itemCentre(index);
        double radius = index < 2 ? 178.25 : 278;
        EXPECT_NEAR(std::hypot(centre.x, 667 - centre.y), radius, 0.6) << "items take the second to fourth places";
    }
    EXPECT_NEAR(m_menu->menuRadius(), 236.58, 0.01) << "the disc reaches the outer ring's far edge";
    // The disc is a square centred on the bottom left corner: x is minus the radius, y is 667 -
    // 236.58 = 430.42, and the side is twice the radius. Only its upper right quarter lies within
    // the menu.
    Rect disc = m_menu->backgroundDisc()->frame();
    EXPECT_NEAR(disc.origin.x, -236.58, 0.01);
    EXPECT_NEAR(disc.origin.y, 667 - 236.58, 0.01);
    EXPECT_NEAR(disc.size.width, 2 * 236.58, 0.02);

    // No conversion is needed this time, since the expanded menu fills the window from 0,0.
    m_window->tap(centreOf(*m_menu->anchorImageView()));
    EXPECT_FALSE(m_menu->expanded());
    EXPECT_FALSE(m_menu->backgroundDisc());
    EXPECT_EQ(frameText(m_menu->frame()), "0,623 44x44");
}

TEST_F(OpenMenu, TheHighlightFollowsTheFingerAndTheViewUnderItWhenLiftedIsTapped)
{
    m_menu->setExpanded(true);
    m_menu->layoutIfNeeded();
    // Drops whatever the opening reported, so the next take() holds the finger's calls alone.
    m_recorder.take();
    touch(TouchPhase::Began, itemCentre(0));
    touch(TouchPhase::Moved, itemCentre(1));
    touch(TouchPhase::Ended, itemCentre(1));
    EXPECT_EQ(m_recorder.take(), "light Alpha-uid, unlight Alpha-uid, light Beta-uid, tap Beta-uid, unlight Beta-uid");
    EXPECT_TRUE(m_menu->expanded()) << "a tap on an item of a menu opened by a tap leaves it open";

    touch(TouchPhase::Began, itemCentre(0));
    // This point is 100 across and 37 up from the corner, about 107 points away: inside the disc's
    // 236.58, but short of the inner ring's items.
    touch(TouchPhase::Moved, { 100, 630 });
    touch(TouchPhase::Ended, { 100, 630 });
    EXPECT_EQ(m_recorder.take(), "light Alpha-uid, unlight Alpha-uid") << "lifting over no view taps nothing";
    EXPECT_TRUE(m_menu->expanded()) << "inside the disc the menu stays open";

    // Here the distance from the corner is about 666 points, far beyond the disc.
    touch(TouchPhase::Began, { 350, 100 });
    touch(TouchPhase::Ended, { 350, 100 });
    EXPECT_FALSE(m_menu->expanded()) << "outside the disc it closes";
    EXPECT_EQ(m_recorder.take(), "closed");
}

TEST_F(OpenMenu, HoldingTheAnchorOpensTheMenuForOneSlideOntoAnItem)
{
    Point anchor = centreOf(*m_menu->anchorImageView());
    touch(TouchPhase::Began, anchor);
    // The clock is moved by hand and draining the main loop lets due timers fire. 0.2 seconds stay
    // below the limit, and the further 0.1 passes it while the finger is still down.
    Clock::advance(std::chrono::duration<double>(0.2));
    ScreenDriver::drainMainLoop();
    EXPECT_FALSE(m_menu->expanded()) << "not before a quarter second";
    Clock::advance(std::chrono::duration<double>(0.1));
    ScreenDriver::drainMainLoop();
    ASSERT_TRUE(m_menu->expanded());
    EXPECT_TRUE(m_menu->expandedTemporarily());
    m_menu->layoutIfNeeded();

    // The ring takes its mode from the menu it is added to: it starts animating at once here,
    // because the menu is open temporarily.
    auto ring = make<KPRadialMenuTemporarilyModeAnimationView>();
    ring->setFrame(m_menu->bounds());
    m_menu->addSubview(ring);
    EXPECT_TRUE(ring->isAnimating());
    int ticks = 0;
    // Each pass is a hundredth of a second, so the fade lasts about 0.9 seconds. The bound of 500
    // ends the loop if the ring never stops.
    for (; ring->isAnimating() && ticks < 500; ++ticks) {
        Clock::advance(std::chrono::duration<double>(0.01));
        ScreenDriver::drainMainLoop();
    }
    EXPECT_NEAR(ticks, 91, 2) << "the ring fades out in about 90 ticks";
    EXPECT_EQ(ring->radius(), 0);
    ring->removeFromSuperview();
    m_recorder.take();

    // Read again because opening changed the menu's frame, and with it the anchor's place inside.
    // Moving onto the anchor, which is still lit, reports nothing new.
    Point anchorNow = centreOf(*m_menu->anchorImageView());
    touch(TouchPhase::Moved, anchorNow);
    touch(TouchPhase::Moved, itemCentre(2));
    touch(TouchPhase::Ended, itemCentre(2));
    // In this mode "closed" comes before the tap, so a delegate gets the tapped item when the menu
    // has already collapsed. In a menu opened by a tap, the item's tap brings no "closed" at all.
    EXPECT_EQ(m_recorder.take(), "unlight anchor, light Gamma-uid, closed, tap Gamma-uid, unlight Gamma-uid");
    EXPECT_FALSE(m_menu->expanded()) << "a tap on an item closes a menu opened temporarily";
    EXPECT_FALSE(m_menu->expandedTemporarily());
}

// The counterpart to the ring in the test above: in a menu opened by setExpanded() it stays still
// and keeps its starting radius of 10.
TEST_F(OpenMenu, TheRingIsNotDrawnOutsideTheTemporaryMode)
{
    m_menu->setExpanded(true);
    auto ring = make<KPRadialMenuTemporarilyModeAnimationView>();
    m_menu->addSubview(ring);
    EXPECT_FALSE(ring->isAnimating());
    EXPECT_EQ(ring->radius(), 10);
}

TEST_F(OpenMenu, TheScreenRunsATappedFavoriteAndClosesOnTheAnchor)
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(true);
    auto runs = make<RunEndings>();
    performer->addDelegate(runs);
    for (bool hideAfterPerform : { false, true }) {
        SCOPED_TRACE(hideAfterPerform ? "hidden before the run" : "shown during the run");
        // A new root for each round keeps a screen presented in one round from affecting the next.
        auto root = make<ViewController>();
        m_window->setRootViewController(root);
        m_window->update();
        auto screen = make<KPActionsFavoritesController>();
        screen->setFavoritesDataSource(m_favorites);
        screen->setHideAfterPerform(hideAfterPerform);
        ASSERT_TRUE(root->presentViewController(screen, false));
        m_window->update();
        EXPECT_TRUE(screen->warningView()->isHidden()) << "there are favorites";
        EXPECT_TRUE(screen->favoritesView()->leftAligned());
        EXPECT_TRUE(screen->leftButton()->imageForState(ControlState::Normal));
        EXPECT_FALSE(screen->rightButton()->imageForState(ControlState::Normal));
        screen->favoritesView()->setExpanded(true);
        screen->view()->layoutIfNeeded();
        // The recorder of endings serves both rounds, so the wait below looks for one more ending
        // than there was before the tap.
        size_t before = runs->endings().size();
        KPActionsFavoritesView& menu = *screen->favoritesView();
        const View& item = *menu.itemViews().at(1);
        // Taken before the tap, as the item and its favorite may no longer be there once the menu
        // closes.
        std::string tapped = menu.favoriteForView(item)->uid().utf8() + " 0";
        m_window->tap(menu.convertPointToView(centreOf(item), nullptr));
        // Checked before the loop is drained: with hideAfterPerform the screen is gone as soon as
        // the tap returns, otherwise it is still presented.
        EXPECT_EQ(!root->presentedViewController(), hideAfterPerform);
        Clock::advance(std::chrono::duration<double>(1));
        ScreenDriver::drainMainLoop();
        EXPECT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return runs->endings().size() > before; }));
        EXPECT_EQ(runs->endings().back(), tapped);
        // The rest needs a screen that is still presented, which only the round without hiding
        // has.
        if (hideAfterPerform)
            continue;
        // Alignment 1 is the right side; the image that was on the left button only is now
        // expected on the right one, and the menu is laid out again before its anchor is tapped.
        screen->setFavoritesAlignment(1);
        EXPECT_FALSE(screen->favoritesView()->leftAligned());
        EXPECT_TRUE(screen->rightButton()->imageForState(ControlState::Normal));
        screen->view()->layoutIfNeeded();
        m_window->tap(menu.convertPointToView(centreOf(*menu.anchorImageView()), nullptr));
        ScreenDriver::drainMainLoop();
        EXPECT_FALSE(root->presentedViewController()) << "the anchor closes the screen";
    }
    performer->removeDelegate(runs.get());
}

} // namespace
