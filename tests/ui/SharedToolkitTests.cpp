/*
 * Exercises split views, tooltips, blur views, drops, menu sheets and gesture helpers by driving
 * real toolkit objects and comparing what they report or draw. Delegates and controllers append
 * short strings to vectors, so a test can check the exact order of callbacks. The tests run on a
 * virtual clock: later, drain and runUntil let pending work happen, and state that depends on it
 * has to be read after them. Device profiles are process-wide state, so whatever sets one puts the
 * previous name back.
 */
#include "UITestSupport.h"
#include "image/Bitmap.h"
#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "support/GestureDriver.h"
#include "text/AttributedString.h"
#include "ui/BlurView.h"
#include "ui/DeviceProfile.h"
#include "ui/DropInteraction.h"
#include "ui/ItemProvider.h"
#include "ui/LongPressGestureRecognizer.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/MenuSheet.h"
#include "ui/NavigationController.h"
#include "ui/SplitViewController.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/TooltipView.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Keeps the device profile a test chose for that test only.
class ProfileScope {
public:
    // The old name is read in the initializer list, before the body replaces the profile. Being a
    // local object, the scope also restores it when a fatal assertion returns from the test early.
    explicit ProfileScope(const char* name) : m_previous(DeviceProfile::current().name) { DeviceProfile::setCurrent(name); }
    ~ProfileScope() { DeviceProfile::setCurrent(m_previous); }

private:
    String m_previous;
};

// Writes each callback as a string into one vector, so that order between different kinds of
// callback can be checked, not just their number.
class SplitEvents final : public Object, public SplitViewControllerDelegate {
public:
    void splitViewControllerWillChangeToDisplayMode(SplitViewController&, int64_t mode) override
    {
        // The mode is recorded as its bare number; revealing the list to OneBesideSecondary, for
        // example, is logged as "mode 2".
        events.push_back("mode " + std::to_string(mode));
    }
    void splitViewControllerDidCollapse(SplitViewController&) override { events.push_back("collapse"); }
    void splitViewControllerDidExpand(SplitViewController&) override { events.push_back("expand"); }
    std::vector<std::string> events;
};

// A split with a recorded list and detail. Members are initialized in the order they are declared,
// so log has to stay above the two controllers that are constructed with it and write into it.
// Copying a Split would leave the copy's controllers writing to the first one's log.
struct Split {
    RefPtr<SplitViewController> split = make<SplitViewController>();
    RefPtr<SplitEvents> events = make<SplitEvents>();
    std::vector<std::string> log;
    RefPtr<RecordingController> list = make<RecordingController>("list", log);
    RefPtr<RecordingController> detail = make<RecordingController>("detail", log);

    Split()
    {
        // The delegate is set before the columns, so a callback raised while they are being
        // installed would be recorded too.
        split->setDelegate(events.get());
        split->setViewController(list, SplitViewController::Column::Primary);
        split->setViewController(detail, SplitViewController::Column::Secondary);
    }
};

class SharedToolkitTest : public VirtualTimeUITest { };

// The presenter's window of a tablet: the profile is chosen before the presenter makes it.
class TabletToolkitTest : public VirtualTimeUITest {
protected:
    void SetUp() override
    {
        m_previous = DeviceProfile::current().name;
        DeviceProfile::setCurrent("tablet-1024");
        VirtualTimeUITest::SetUp();
    }
    void TearDown() override
    {
        // Taking down in the reverse order of setting up keeps the tablet profile current while
        // the base fixture lets go of what it made under it.
        VirtualTimeUITest::TearDown();
        DeviceProfile::setCurrent(m_previous);
    }

private:
    String m_previous;
};

} // namespace

TEST_F(SharedToolkitTest, ASplitShowsBothColumnsOnTabletsAndCollapsesToTheDetailElsewhere)
{
    struct Case {
        const char* profile;
        double width;
        bool collapsed;
    };
    // The middle case separates device from width: a tablet profile still collapses when the split
    // is just 500 points wide.
    const Case cases[] = { { "tablet-1024", 1024, false }, { "tablet-768", 500, true }, { "phone-375", 375, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // Declared before the split so that it is destroyed after it; the split lives its whole
        // life under the case's profile.
        ProfileScope profile(c.profile);
        Split made;
        ASSERT_TRUE(root().presentViewController(made.split, false));
        // The frame is set by hand so that the case's width decides the outcome, whatever size
        // presenting gave the view.
        made.split->view()->setFrame({ {}, { c.width, 700 } });
        made.split->view()->layoutIfNeeded();
        drain();
        EXPECT_EQ(made.split->isCollapsed(), c.collapsed);
        // The whole vector is compared, so the first layout must report one collapse or expand and
        // no display mode change with it.
        EXPECT_EQ(made.events->events, (std::vector<std::string> { c.collapsed ? "collapse" : "expand" }));
        // The list is on screen only beside the detail.
        EXPECT_EQ(made.list->isOnScreen(), !c.collapsed);
        EXPECT_TRUE(made.detail->isOnScreen());
        // Just the narrowed tablet ends its log with the list going away. On the phone and on the
        // wide tablet the last entry has to be something else.
        EXPECT_EQ(made.log.back() == "list did disappear", c.collapsed && std::string(c.profile) == "tablet-768");
        // Each column is a navigation controller holding the screen given for it.
        EXPECT_EQ(made.split->viewControllerForColumn(SplitViewController::Column::Secondary), made.detail);
        ASSERT_TRUE(made.detail->navigationController());
        // The column's place is read from the navigation controller's view, since that is what the
        // split positions; the detail's own view lies inside it.
        Rect detailFrame = made.detail->navigationController()->view()->frame();
        if (c.collapsed) {
            EXPECT_EQ(detailFrame.origin.x, 0);
            // A list whose view was never loaded counts as absent. Testing that first means its
            // navigation controller is asked for a view only when the list has one.
            EXPECT_FALSE(made.list->isViewLoaded() && made.list->navigationController()->view()->superview());
        } else {
            // The list takes 35% of the width, 358.4 of 1024 points, and the detail starts at
            // 359.4, which leaves one point between the columns.
            EXPECT_DOUBLE_EQ(made.split->primaryColumnWidth(), 1024 * 0.35);
            EXPECT_DOUBLE_EQ(detailFrame.origin.x, 1024 * 0.35 + 1);
        }
        // Each case must dismiss its split and drain before the next one presents from the same
        // root.
        made.split->dismissViewController(false);
        drain();
    }
}

TEST_F(TabletToolkitTest, ASplitHidesAndRevealsItsListWithASwipeFromTheEdge)
{
    Split made;
    auto window = presenter->window();
    ASSERT_TRUE(root().presentViewController(made.split, false));
    // Here the split takes its size from the tablet window, so nothing sets a frame until the
    // narrowing further down.
    window->update();
    drain();
    EXPECT_EQ(made.events->events, (std::vector<std::string> { "expand" }));
    made.split->hideColumn(SplitViewController::Column::Primary);
    // Lets a tenth of a second of virtual time pass, so that hiding the column has finished before
    // the mode and the log are read.
    later(0.1);
    EXPECT_EQ(made.split->displayMode(), SplitViewController::SecondaryOnly);
    EXPECT_TRUE(std::find(made.log.begin(), made.log.end(), "list did disappear") != made.log.end());
    made.events->events.clear();

    // A drag that starts away from the edge does nothing; one from the edge shows the list again.
    drag(*window, { 200, 400 }, { 400, 400 });
    EXPECT_EQ(made.split->displayMode(), SplitViewController::SecondaryOnly);
    drag(*window, { 4, 400 }, { 200, 400 });
    EXPECT_EQ(made.split->displayMode(), SplitViewController::OneBesideSecondary);
    // The events were cleared before both drags, so a single entry also shows that the first drag
    // reported nothing.
    EXPECT_EQ(made.events->events, (std::vector<std::string> { "mode 2" }));

    // Narrowing the split collapses it; widening expands it again.
    made.events->events.clear();
    // Each width is laid out before the next is set. With one layout at the end the split could go
    // straight from 1024 to 1024 and never meet 600.
    made.split->view()->setFrame({ {}, { 600, 900 } });
    made.split->view()->layoutIfNeeded();
    made.split->view()->setFrame({ {}, { 1024, 900 } });
    made.split->view()->layoutIfNeeded();
    EXPECT_EQ(made.events->events, (std::vector<std::string> { "collapse", "expand" }));
    made.split->dismissViewController(false);
    drain();
}

// A delegate that has the split collapse onto its list, optionally dropping the detail or giving its own.
class OntoTheList final : public Object, public SplitViewControllerDelegate {
public:
    // Ignores the column the split proposes and always answers with the list, which is what makes
    // the split collapse onto it.
    SplitViewController::Column topColumnForCollapsing(SplitViewController&, SplitViewController::Column) override
    {
        return SplitViewController::Column::Primary;
    }
    // Returning true tells the split that the detail has been dealt with, so the list's stack
    // stays as it is; false lets the split push the detail there itself. Either way the call is
    // recorded first, with a strong reference to the detail.
    bool collapseSecondaryViewController(SplitViewController&, ViewController& secondary, ViewController&) override
    {
        collapsed.push_back(RefPtr<ViewController>(&secondary));
        return dropOnCollapse;
    }
    // Null, the initial value, leaves the choice to the split, which then moves the detail back
    // from the list's stack. Anything else becomes the second column's screen.
    RefPtr<ViewController> separateSecondaryViewController(SplitViewController&, ViewController&) override { return separated; }

    bool dropOnCollapse { false };
    RefPtr<ViewController> separated;
    std::vector<RefPtr<ViewController>> collapsed;
};

TEST_F(TabletToolkitTest, ASplitCollapsedOntoItsListPushesTheDetailThereAndMovesItBackWhenWidened)
{
    Split made;
    auto onto = make<OntoTheList>();
    // This replaces the recorder that Split installed, so made.events hears nothing from here on;
    // the checks use the controllers' state instead.
    made.split->setDelegate(onto.get());
    auto window = presenter->window();
    ASSERT_TRUE(root().presentViewController(made.split, false));
    window->update();
    drain();
    // Fetched once while both columns exist and used to the end, which also checks that collapsing
    // and expanding keep the same navigation controller for the list.
    RefPtr<NavigationController> lists = made.split->navigationControllerForColumn(SplitViewController::Column::Primary);
    ASSERT_TRUE(lists);
    // Both helpers drain after the layout, so that appearance changes have finished before
    // isOnScreen is asked.
    auto narrow = [&] {
        made.split->view()->setFrame({ {}, { 600, 900 } });
        made.split->view()->layoutIfNeeded();
        drain();
    };
    auto widen = [&] {
        made.split->view()->setFrame({ {}, { 1024, 900 } });
        made.split->view()->layoutIfNeeded();
        drain();
    };

    // Narrowed: the list fills the split with the detail on its stack, and the detail column is gone.
    narrow();
    ASSERT_TRUE(made.split->isCollapsedOntoPrimary());
    ASSERT_EQ(onto->collapsed.size(), 1u);
    // The stack reads from bottom to top: the list stays the root and the detail covers it.
    EXPECT_EQ(lists->viewControllers(), (std::vector<RefPtr<ViewController>> { made.list, made.detail }));
    EXPECT_FALSE(made.split->navigationControllerForColumn(SplitViewController::Column::Secondary));
    EXPECT_EQ(lists->view()->frame(), (Rect { {}, { 600, 900 } }));
    EXPECT_TRUE(made.detail->isOnScreen());
    EXPECT_FALSE(made.list->isOnScreen());

    // Widened: the detail leaves the list's stack for the second column.
    widen();
    EXPECT_FALSE(made.split->isCollapsed());
    EXPECT_EQ(lists->viewControllers(), (std::vector<RefPtr<ViewController>> { made.list }));
    EXPECT_EQ(made.split->viewControllerForColumn(SplitViewController::Column::Secondary), made.detail);
    EXPECT_TRUE(made.list->isOnScreen());
    EXPECT_TRUE(made.detail->isOnScreen());

    // A detail shown while collapsed is pushed onto the list's stack.
    narrow();
    // Takes the detail off again, so that the next push lands directly on the list.
    lists->popToRootViewController(false);
    drain();
    auto other = make<RecordingController>("other", made.log);
    made.split->showDetailViewController(other);
    drain();
    EXPECT_EQ(lists->topViewController(), other);
    EXPECT_TRUE(other->isOnScreen());

    // A delegate that gives the second column's screen has its way, and one that drops the detail on
    // collapsing leaves the list alone.
    auto given = make<RecordingController>("given", made.log);
    onto->separated = given;
    widen();
    EXPECT_EQ(made.split->viewControllerForColumn(SplitViewController::Column::Secondary), given);
    onto->dropOnCollapse = true;
    // Counted after widening, so the comparison holds whatever the separation left on the list's
    // stack; dropping the detail must add nothing to it.
    size_t before = lists->viewControllers().size();
    narrow();
    EXPECT_EQ(lists->viewControllers().size(), before);
    EXPECT_FALSE(given->isOnScreen());
    made.split->dismissViewController(false);
    drain();
}

TEST_F(SharedToolkitTest, ATooltipPointsAtItsTargetWithinTheMarginsAndGoesAwayOnce)
{
    auto container = make<View>(Rect { {}, { 320, 480 } });
    auto tip = make<TooltipView>();
    tip->setEdgeMargin(8);
    tip->setEdgeInsets({ 2, 4, 2, 4 });
    int dismissed = 0;
    int tapped = 0;
    tip->dismissHandler = [&] { ++dismissed; };
    tip->tapHandler = [&] { ++tapped; };
    AttributedString::Builder text;
    text.append(u"Closing in 5 seconds...", {});

    // A target at the right edge: the bubble stays 8 points inside and sits above the target.
    tip->show(text.build(), TooltipView::Direction::Up, 200, *container, { { 300, 400 }, { 16, 30 } }, 10);
    ASSERT_TRUE(tip->isShown());
    Rect frame = tip->frame();
    // The container is 320 wide and the margin 8, so the right edge may reach 312. The target's
    // middle is at 308, where a centred bubble would run over; the small fraction allows for
    // rounding.
    EXPECT_LE(frame.origin.x + frame.size.width, 312.0001);
    EXPECT_LE(frame.size.width, 200.0001);
    // The bubble's lower edge meets the target's top at 400.
    EXPECT_NEAR(frame.origin.y + frame.size.height, 400, 0.001);
    // The last argument of show is the time in seconds. It is still up after 9.9 of the 10 and
    // gone at 10.1.
    later(9.9);
    EXPECT_TRUE(tip->isShown());
    later(0.2);
    EXPECT_FALSE(tip->isShown());
    EXPECT_EQ(dismissed, 1);

    // A tap dismisses it and then tells the tap handler; a later hide tells nobody.
    tip->show(text.build(), TooltipView::Direction::Up, 200, *container, { { 10, 100 }, { 16, 30 } }, 0);
    // The touch is handed straight to the view, without a window or hit testing, so its position
    // plays no part here.
    tip->touchesEnded(Touch {});
    EXPECT_FALSE(tip->isShown());
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(tapped, 1);
    tip->hide();
    EXPECT_EQ(dismissed, 2);
    // Half a minute gives a timer left over from either showing the chance to fire; the count must
    // stay at 2.
    later(30);
    EXPECT_EQ(dismissed, 2);
}

TEST_F(SharedToolkitTest, ABlurViewBlursWhatLiesBehindIt)
{
    // Black and white halves behind a blur view across the edge: the blur's pixels at the edge are grey,
    // and the light style lifts them; outside the view the halves stay sharp.
    auto backdrop = make<View>(Rect { {}, { 100, 40 } });
    backdrop->setBackgroundColor(Color::create(1, 1, 1));
    auto black = make<View>(Rect { {}, { 50, 40 } });
    black->setBackgroundColor(Color::create(0, 0, 0));
    backdrop->addSubview(black);
    auto blur = make<BlurView>(BlurView::Style::Light);
    blur->setFrame({ { 30, 0 }, { 40, 40 } });
    // Added after the black half so that it lies over both halves. It covers x from 30 to 70, with
    // the edge at 50 in its middle.
    backdrop->addSubview(blur);
    RefPtr<Image> shot = backdrop->snapshot(1);
    ASSERT_TRUE(shot);
    const Bitmap& pixels = shot->bitmap();
    // At scale 1 a pixel is a point. One channel is enough because the picture is made of greys,
    // and row 20 is halfway down, far from the upper and lower borders.
    auto grey = [&](int x) { return int(pixels.pixel(x, 20).red); };
    EXPECT_EQ(grey(5), 0);
    EXPECT_EQ(grey(95), 255);
    // Columns 49 and 50 are the last black and the first white one. Unblurred they would be 0 and
    // 255; the blur has to pull both towards the middle while the picture still brightens from
    // left to right.
    EXPECT_GT(grey(49), 60);
    EXPECT_LT(grey(50), 230);
    EXPECT_LT(grey(49), grey(52));
    EXPECT_GT(grey(35), 70) << "the light tint lies over the black side too";
}

TEST_F(SharedToolkitTest, ADropGoesToTheInnermostViewThatCanTakeIt)
{
    // Answers with whatever the test puts into canHandle and proposal, and records updates and
    // drops. Being asked whether it can handle a session is not recorded.
    struct Target final : Object, DropInteractionDelegate {
        bool canHandle { true };
        DropOperation proposal { DropOperation::Copy };
        std::vector<std::string> events;
        bool dropInteractionCanHandleSession(DropInteraction&, DropSession&) override { return canHandle; }
        DropOperation dropInteractionSessionDidUpdate(DropInteraction&, DropSession& session) override
        {
            events.push_back("update " + std::to_string(session.items().size()));
            return proposal;
        }
        void dropInteractionPerformDrop(DropInteraction&, DropSession& session) override
        {
            // The point is converted to the target's own view, so view must be set before a drop.
            // A drop at 150,120 in the window is 50,20 in the inner view, whose origin is 100,100.
            Point at = session.locationInView(view);
            events.push_back("drop at " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
        }
        View* view { nullptr };
    };
    auto window = make<Window>(Rect { {}, { 300, 300 } });
    auto outer = make<View>(Rect { { 0, 0 }, { 300, 300 } });
    auto inner = make<View>(Rect { { 100, 100 }, { 100, 100 } });
    window->addSubview(outer);
    outer->addSubview(inner);
    auto outerTarget = make<Target>();
    auto innerTarget = make<Target>();
    outerTarget->view = outer.get();
    innerTarget->view = inner.get();
    // The interactions get bare pointers to their delegates; the local references keep the targets
    // alive while drops are made.
    outer->addDropInteraction(make<DropInteraction>(outerTarget.get()));
    inner->addDropInteraction(make<DropInteraction>(innerTarget.get()));
    std::vector<RefPtr<ItemProvider>> items { ItemProvider::withItem(Value("text"), "public.utf8-plain-text") };

    // One call runs the whole session: it finds the view, asks for the operation, performs the
    // drop if that is allowed and returns the operation.
    EXPECT_EQ(window->drop(items, { 150, 120 }), DropOperation::Copy);
    EXPECT_EQ(innerTarget->events, (std::vector<std::string> { "update 1", "drop at 50,20" }));
    EXPECT_TRUE(outerTarget->events.empty());

    // A forbidden drop performs nothing; a view that cannot handle the session passes it outwards.
    innerTarget->events.clear();
    innerTarget->proposal = DropOperation::Forbidden;
    EXPECT_EQ(window->drop(items, { 150, 120 }), DropOperation::Forbidden);
    EXPECT_EQ(innerTarget->events, (std::vector<std::string> { "update 1" }));
    innerTarget->canHandle = false;
    EXPECT_EQ(window->drop(items, { 150, 120 }), DropOperation::Copy);
    // The outer target's list was never cleared, so one update and one drop also prove that the
    // forbidden drop was not offered to it after the inner view refused.
    EXPECT_EQ(outerTarget->events, (std::vector<std::string> { "update 1", "drop at 150,120" }));
}

TEST_F(SharedToolkitTest, AMenuShownAsASheetOffersItsActionsInPlaceAndItsSubmenusAsSheets)
{
    std::vector<std::string> chosen;
    auto action = [&](const char* title, uint8_t attributes = 0) {
        // The title pointer is captured as it is, which works because the titles passed in are
        // string literals; chosen is captured by reference and has to outlive the menu.
        auto made = MenuAction::create(title, nullptr, title, [&chosen, title](MenuAction&) { chosen.push_back(title); });
        made->setAttributes(attributes);
        return made;
    };
    auto menu = Menu::create("More", {
        Menu::create("", { action("Delete", MenuAction::Destructive) }, Menu::DisplayInline),
        Menu::create("", { action("Paste", MenuAction::Disabled), action("Copy"), action("Secret", MenuAction::Hidden) }, Menu::DisplayInline),
        Menu::create("Select", { action("All") }),
    });
    RefPtr<AlertController> sheet = MenuSheet::present(*menu, root(), nullptr);
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& button : sheet->actions())
        titles.push_back(button->title().utf8() + (button->isEnabled() ? "" : " (off)"));
    // Inline menus are flattened in order, the disabled action stays but is off, and the hidden
    // one is left out. The submenu becomes a single button, and the sheet adds Cancel at the end.
    EXPECT_EQ(titles, (std::vector<std::string> { "Delete", "Paste (off)", "Copy", "Select ❯", "Cancel" }));
    EXPECT_EQ(sheet->actions()[0]->style(), AlertAction::Style::Destructive);

    presenter->tapActionWithTitle("Select ❯");
    // The first sheet still counts among the presented alerts, so the submenu's sheet makes two.
    ASSERT_TRUE(runUntil([&] { return presenter->presentedAlerts().size() == 2; }));
    EXPECT_EQ(presenter->lastAlert()->title(), String("More ❯ Select"));
    presenter->tapActionWithTitle("All");
    ASSERT_TRUE(runUntil([&] { return !chosen.empty(); }));
    // Opening the submenu must not count as a choice; just the action tapped inside it does.
    EXPECT_EQ(chosen, (std::vector<std::string> { "All" }));
}

TEST_F(SharedToolkitTest, TheGestureHelpersDriveRecognizersOnTheVirtualClock)
{
    auto window = make<Window>(Rect { {}, { 200, 200 } });
    auto area = make<View>(Rect { {}, { 200, 200 } });
    window->addSubview(area);
    std::vector<std::string> fired;
    auto press = make<LongPressGestureRecognizer>([&](GestureRecognizer& gesture) {
        // Recording the Began state alone makes one hold one entry, whatever further states the
        // recognizer reports.
        if (gesture.state() == GestureRecognizer::State::Began)
            fired.push_back("press");
    });
    // The last argument is the number of taps needed.
    auto twice = make<TapGestureRecognizer>([&](GestureRecognizer&) { fired.push_back("double"); }, 2);
    area->addGestureRecognizer(press);
    area->addGestureRecognizer(twice);
    longPress(*window, { 50, 50 }, 0.4);
    EXPECT_TRUE(fired.empty()) << "0.4 s is shorter than a long press";
    longPress(*window, { 50, 50 });
    doubleTap(*window, { 60, 60 });
    // One entry each also shows that neither hold was taken for a tap and paired with a later one.
    EXPECT_EQ(fired, (std::vector<std::string> { "press", "double" }));
}
