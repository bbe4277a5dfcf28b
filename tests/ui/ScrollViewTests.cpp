/*
 * Checks a vertical scroll view's limits, dragging, bouncing, paging, touch panning and zooming. A
 * recording delegate turns the calls it gets into strings, so that a test can compare their order
 * and offsets as one list. A drag goes from begin through scroll to the planned resting place, and
 * then either stops or decelerates to rest. Finger and content move in opposite directions: a drag
 * of -100 raises the offset by 100. Tests clear the log between steps, as it otherwise keeps
 * growing.
 */
#include "UITestSupport.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Records what the scroll view tells, and may move the resting place.
class Recorder final : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView& view) override { events.push_back("scroll " + y(view)); }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin"); }
    void scrollViewWillEndDragging(ScrollView&, Point, Point& target) override
    {
        // Logged before the target is changed, so the log shows the place the scroll view worked
        // out itself.
        events.push_back("will end at " + std::to_string(int(target.y)));
        if (moveTargetTo)
            target.y = *moveTargetTo;
    }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override
    {
        events.push_back(willDecelerate ? "end, decelerating" : "end");
    }
    void scrollViewDidEndDecelerating(ScrollView& view) override { events.push_back("rest " + y(view)); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("animation done"); }
    // Null until a test sets it, which leaves the scroll view nothing to zoom.
    RefPtr<View> viewForZoomingInScrollView(ScrollView&) override { return zooming; }
    void scrollViewDidZoom(ScrollView&) override { events.push_back("zoom"); }

    // Cuts the fraction off, so an offset of 249.6 is logged as 249.
    static std::string y(ScrollView& view) { return std::to_string(int(view.contentOffset().y)); }

    std::vector<std::string> events;
    std::optional<double> moveTargetTo;
    RefPtr<View> zooming;
};

class ScrollViewTest : public VirtualTimeUITest {
protected:
    void SetUp() override
    {
        VirtualTimeUITest::SetUp();
        scroller->setContentSize({ 100, 1000 });
        // Set after the content size, so nothing told during setup can end up in the log.
        scroller->setDelegate(&recorder);
        window->addSubview(scroller);
    }

    using Events = std::vector<std::string>;
    // Declared before the scroll view, so that the delegate is destroyed after the view that
    // refers to it.
    Recorder recorder;
    RefPtr<Window> window = make<Window>(Rect { {}, { 100, 200 } });
    RefPtr<ScrollView> scroller = make<ScrollView>(Rect { {}, { 100, 200 } });
};

} // namespace

TEST_F(ScrollViewTest, OffsetsStayWithinTheContentAndTheAdjustedInsets)
{
    scroller->setContentInset({ 10, 0, 20, 0 });
    scroller->setSafeAreaInsets({ 44, 0, 0, 0 });
    // The top adds up to 10 + 44 = 54, which makes -54 the lowest offset.
    EXPECT_EQ(scroller->adjustedContentInset(), (EdgeInsets { 54, 0, 20, 0 }));
    scroller->setContentOffset({ 0, -500 });
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, -54 }));
    scroller->setContentOffset({ 30, 5000 });
    // The content is exactly as wide as the view, so the 30 across is dropped.
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 820 })) << "1000 + 20 below, less the 200 visible";

    scroller->setContentInsetAdjustmentBehavior(ScrollView::ContentInsetAdjustmentBehavior::Never);
    scroller->setContentOffset({ 0, -500 });
    // Without the safe area only the inset of 10 is left at the top.
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, -10 }));

    // Content smaller than the view does not scroll at all.
    scroller->setContentInset({});
    scroller->setContentSize({ 100, 50 });
    scroller->setContentOffset({ 0, 40 });
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 0 }));
}

TEST_F(ScrollViewTest, DragsTellTheDelegateInOrderAndSettleWhereItSays)
{
    scroller->dragBy({ 0, -100 });
    // With no velocity the drag ends where the finger let go, so neither deceleration nor rest is
    // told.
    EXPECT_EQ(recorder.events, (Events { "begin", "scroll 100", "will end at 100", "end" }));

    // A flick coasts on; the delegate may move the resting place.
    recorder.events.clear();
    recorder.moveTargetTo = 300;
    // From 100 the finger brings the offset to 150. A speed of 400 coasts on by 400 × 0.499 =
    // 199.6 to 349.6, logged as 349. The delegate then makes it 300, and the content settles there
    // in a single scroll.
    scroller->dragBy({ 0, -50 }, { 0, -400 });
    EXPECT_EQ(recorder.events,
        (Events { "begin", "scroll 150", "will end at 349", "end, decelerating", "scroll 300", "rest 300" }));

    // Not while scrolling is off.
    recorder.events.clear();
    scroller->setScrollEnabled(false);
    scroller->dragBy({ 0, -50 });
    EXPECT_TRUE(recorder.events.empty());
}

// A finger pulls the content past an edge only on an axis that always bounces; letting go brings it back.
TEST_F(ScrollViewTest, AnAxisThatAlwaysBouncesFollowsTheFingerPastItsEdges)
{
    scroller->dragBy({ 0, 40 });
    EXPECT_EQ(recorder.events, (Events { "begin", "will end at 0", "end" })) << "held at the top edge";

    recorder.events.clear();
    scroller->setAlwaysBounceVertical(true);
    scroller->dragBy({ 0, 40 });
    // The offset follows the finger the full 40 points past the edge. Letting go counts as
    // decelerating even without velocity, because the content still has to come back to 0.
    EXPECT_EQ(recorder.events, (Events { "begin", "scroll -40", "will end at 0", "end, decelerating", "scroll 0", "rest 0" }));
    recorder.events.clear();
    scroller->setContentOffset({ 0, 800 });
    scroller->dragBy({ 0, -30 });
    // The lower edge is at 1000 - 200 = 800. The first event comes from setting the offset in
    // code, which tells the delegate too.
    EXPECT_EQ(recorder.events, (Events { "scroll 800", "begin", "scroll 830", "will end at 800", "end, decelerating", "scroll 800", "rest 800" }));
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 800 }));

    // Not across, nor while bouncing is off.
    recorder.events.clear();
    // Only the vertical axis was set to always bounce, and the content has no room to move across.
    scroller->dragBy({ 25, 0 });
    EXPECT_EQ(scroller->contentOffset(), (Point { 0, 800 }));
    scroller->setContentOffset({ 0, 0 });
    // Turning bounces off wins over the axis setting, which is still on, so the content is held at
    // the edge again.
    scroller->setBounces(false);
    recorder.events.clear();
    scroller->dragBy({ 0, 40 });
    EXPECT_EQ(recorder.events, (Events { "begin", "will end at 0", "end" }));
}

TEST_F(ScrollViewTest, PagingTurnsAtMostOnePagePerDrag)
{
    scroller->setPagingEnabled(true);
    struct Case {
        double distance;
        double velocity;
        double page;
    };
    // Each drag starts from where the last came to rest.
    for (auto [distance, velocity, page] : std::vector<Case> {
             { -60, 0, 0 }, // short of half a page: back
             { -120, 0, 1 }, // past half a page: on
             { -10, -5000, 2 }, // a hard flick: one page only
             { 30, 400, 1 }, // a flick back
             { -10, -5000, 2 },
             { -10, -5000, 3 },
             { -10, -5000, 4 }, // the last page ends with the content
         }) {
        // A page is the view's height, 200. A drag of 60 is 0.3 of a page and returns, while 120
        // is 0.6 and goes on. A speed of 5000 alone would coast about 2495 points, over 12 pages,
        // yet it turns just one.
        scroller->dragBy({ 0, distance }, { 0, velocity });
        EXPECT_EQ(scroller->contentOffset().y, std::min(page * 200, 800.0)) << distance << " " << velocity;
    }
    // Code sets the offset without snapping.
    scroller->setContentOffset({ 0, 333 });
    EXPECT_EQ(scroller->contentOffset().y, 333);
}

TEST_F(ScrollViewTest, TouchesPanTheContentAndAnimatedScrollsEndOnTheLoop)
{
    window->sendTouch(1, TouchPhase::Began, { 50, 150 });
    // The first 10 points start the drag and count towards it: the offset below is the full 150 -
    // 100 = 50.
    window->sendTouch(1, TouchPhase::Moved, { 50, 140 });
    EXPECT_TRUE(scroller->isDragging());
    // Gives the last move a known duration, from which the speed on release follows.
    later(0.1);
    window->sendTouch(1, TouchPhase::Moved, { 50, 100 });
    EXPECT_EQ(scroller->contentOffset().y, 50);
    window->sendTouch(1, TouchPhase::Ended, { 50, 100 });
    EXPECT_FALSE(scroller->isDragging());
    // The finger went up 40 points in 0.1 s: the content coasts on by 400 × 0.499 points.
    EXPECT_NEAR(scroller->contentOffset().y, 50 + 400 * 0.998 / 0.002 / 1000, 1e-9);
    // Coasting is already over when the touch ends, with no turn of the loop in between.
    EXPECT_EQ(recorder.events.back(), "rest 249");

    recorder.events.clear();
    scroller->setContentOffset({ 0, 0 }, true);
    // The new offset is told at once, but the end of the animation only when the loop runs.
    EXPECT_EQ(recorder.events, (Events { "scroll 0" }));
    drain();
    EXPECT_EQ(recorder.events, (Events { "scroll 0", "animation done" }));
}

TEST_F(ScrollViewTest, ZoomingScalesTheDelegatesViewWithinTheLimits)
{
    recorder.zooming = make<View>(Rect { {}, { 100, 100 } });
    scroller->addSubview(recorder.zooming);
    scroller->setZoomScale(3);
    EXPECT_EQ(scroller->zoomScale(), 1) << "the limits are one by default";

    scroller->setMaximumZoomScale(4);
    scroller->setZoomScale(3);
    // The zoomed view and the content size both grow to 100 × 3, replacing the content size set up
    // before.
    EXPECT_EQ(scroller->zoomScale(), 3);
    EXPECT_EQ(scroller->contentSize(), (Size { 300, 300 }));
    EXPECT_EQ(recorder.zooming->frame(), (Rect { {}, { 300, 300 } }));

    // Fitting 10 by 10 into the view of 100 by 200 asks for a scale of 10, which is cut to 4. The
    // rectangle is in unzoomed coordinates, so its corner at 50 lands at 50 × 4 = 200.
    scroller->zoomToRect({ { 50, 50 }, { 10, 10 } });
    EXPECT_EQ(scroller->zoomScale(), 4);
    EXPECT_EQ(scroller->contentOffset(), (Point { 200, 200 }));
    // The first call counts as well, although its scale was held at 1.
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "zoom"), 3);
}
