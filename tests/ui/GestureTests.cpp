/*
 * Feeds touches to gesture recognizers on a single view and checks which of them fire, in what
 * order and in which state. Time is virtual: later() moves the clock on, so waits for a second
 * tap, a long press or an animation's end happen exactly when a test asks for them. Recognizer
 * handlers append to local lists, and the tests compare these after each step. The longer pauses
 * between steps keep one gesture from being counted with the next.
 */
#include "UITestSupport.h"
#include "runtime/Clock.h"
#include "support/GestureDriver.h"
#include "ui/Button.h"
#include "ui/LongPressGestureRecognizer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/ViewAnimation.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;
using namespace std::chrono_literals;

namespace {

// The view covers the whole window from its origin, so a point means the same in the coordinates
// of both.
class GestureTest : public VirtualTimeUITest {
protected:
    void SetUp() override
    {
        // The base sets up first, before this fixture touches its views.
        VirtualTimeUITest::SetUp();
        window->addSubview(area);
        area->setFrame({ { 0, 0 }, { 200, 200 } });
    }

    RefPtr<Window> window = make<Window>(Rect { {}, { 200, 200 } });
    RefPtr<View> area = make<View>();
};

using State = GestureRecognizer::State;

} // namespace

TEST_F(GestureTest, DoubleTapWinsOverASingleTapThatWaitsForItToFail)
{
    std::vector<std::string> fired;
    auto single = make<TapGestureRecognizer>([&](GestureRecognizer&) { fired.push_back("single"); });
    auto twice = make<TapGestureRecognizer>([&](GestureRecognizer&) { fired.push_back("double"); }, 2);
    // The single tap may fire only once the double tap has failed, so a lone tap is reported late.
    single->requireGestureRecognizerToFail(twice);
    area->addGestureRecognizer(single);
    area->addGestureRecognizer(twice);

    window->tap({ 50, 50 });
    EXPECT_TRUE(fired.empty());
    // 0.1 seconds and 2 points apart is near enough for the two taps to make a double tap, and the
    // single tap then stays silent.
    later(0.1);
    window->tap({ 52, 50 });
    EXPECT_EQ(fired, (std::vector<std::string> { "double" }));

    later(1);
    fired.clear();
    window->tap({ 50, 50 });
    // Half a second without a second tap makes the double tap fail and releases the single one,
    // which still reports where the finger was.
    later(0.5);
    EXPECT_EQ(fired, (std::vector<std::string> { "single" }));
    EXPECT_EQ(single->locationInView(area.get()), (Point { 50, 50 }));
}

TEST_F(GestureTest, NothingWaitsForADisabledRecognizer)
{
    std::vector<std::string> fired;
    auto tap = make<TapGestureRecognizer>([&](GestureRecognizer&) { fired.push_back("tap"); });
    auto pan = make<PanGestureRecognizer>([&](GestureRecognizer&) { fired.push_back("pan"); });
    tap->requireGestureRecognizerToFail(pan);
    area->addGestureRecognizer(tap);
    area->addGestureRecognizer(pan);
    // The tap has to wait for the pan to fail, but a disabled pan will never do so. It must not
    // hold the tap back, which fires at once.
    pan->setEnabled(false);
    window->tap({ 50, 50 });
    EXPECT_EQ(fired, (std::vector<std::string> { "tap" }));
    pan->setEnabled(true);
    later(1);
    window->tap({ 50, 50 });
    EXPECT_EQ(fired, (std::vector<std::string> { "tap", "tap" })) << "an enabled one that failed lets the tap end";

    // A recognizer that must fail but recognized first: the tap fails.
    auto press = make<LongPressGestureRecognizer>([&](GestureRecognizer& recognizer) {
        // The handler also runs for later states; recording only Began gives one entry for each
        // press.
        if (recognizer.state() == State::Began)
            fired.push_back("press");
    });
    // The press recognizes while the finger is still down, so the tap is ruled out before the
    // finger lifts.
    tap->requireGestureRecognizerToFail(press);
    area->addGestureRecognizer(press);
    later(1);
    fired.clear();
    longPress(*window, { 50, 50 });
    EXPECT_EQ(fired, (std::vector<std::string> { "press" }));
}

// Disabled after recognizing its gesture, or in the middle of one, a recognizer is back at Possible:
// those that wait for it to fail recognize again, and a gesture under way hears that it was cancelled.
TEST_F(GestureTest, ADisabledRecognizerNoLongerCountsWhatItRecognized)
{
    std::vector<std::string> fired;
    auto tap = make<TapGestureRecognizer>([&](GestureRecognizer&) { fired.push_back("tap"); });
    auto pan = make<PanGestureRecognizer>([&](GestureRecognizer& recognizer) {
        // Began and Changed are left out, so each pan leaves a single entry saying how it
        // finished.
        if (recognizer.state() == State::Ended || recognizer.state() == State::Cancelled)
            fired.push_back(recognizer.state() == State::Ended ? "pan ended" : "pan cancelled");
    });
    tap->requireGestureRecognizerToFail(pan);
    area->addGestureRecognizer(tap);
    area->addGestureRecognizer(pan);
    for (bool midway : { false, true }) {
        SCOPED_TRACE(midway ? "disabled midway" : "disabled after the pan");
        // The previous round ends with the pan disabled.
        pan->setEnabled(true);
        fired.clear();
        window->sendTouch(1, TouchPhase::Began, { 20, 50 });
        window->sendTouch(1, TouchPhase::Moved, { 60, 50 });
        if (midway)
            pan->setEnabled(false);
        window->sendTouch(1, TouchPhase::Ended, { 100, 50 });
        // Disabled midway, the pan has already gone back to Possible and ignores the lift.
        // Otherwise it stays at Ended until it is disabled.
        EXPECT_EQ(pan->state(), midway ? State::Possible : State::Ended);
        // In the first round this clears the finished pan; without it the pan would still count as
        // recognized and the tap below would fail.
        pan->setEnabled(false);
        later(1);
        window->tap({ 50, 50 });
        EXPECT_EQ(fired, (std::vector<std::string> { midway ? "pan cancelled" : "pan ended", "tap" }));
    }
}

TEST_F(GestureTest, ATapReadsThePressureOfTheLiftedTouch)
{
    // What the tap's targets read, and what the view itself was touched with.
    std::vector<double> forces;
    auto tap = make<TapGestureRecognizer>([&](GestureRecognizer& recognizer) {
        forces.push_back(static_cast<TapGestureRecognizer&>(recognizer).force());
    });
    area->addGestureRecognizer(tap);
    // Each phase has its own pressure, so the result shows which one was read: 0.35 from the lift,
    // not the 0.9 peak.
    window->sendTouch(7, TouchPhase::Began, { 50, 50 }, 0.2);
    window->sendTouch(7, TouchPhase::Moved, { 51, 50 }, 0.9);
    window->sendTouch(7, TouchPhase::Ended, { 51, 50 }, 0.35);
    later(1);
    window->tap({ 50, 50 });
    EXPECT_EQ(forces, (std::vector<double> { 0.35, Touch::defaultForce })) << "input without pressure presses fully";
}

TEST_F(GestureTest, LongPressBeginsOnTheClockAndPanTracksTranslation)
{
    std::vector<State> pressStates;
    auto press = make<LongPressGestureRecognizer>(
        [&](GestureRecognizer& recognizer) { pressStates.push_back(recognizer.state()); });
    area->addGestureRecognizer(press);
    window->sendTouch(1, TouchPhase::Began, { 10, 10 });
    // Nothing at 0.4 seconds, but recognized by 0.6: the press begins because time passes, with no
    // new touch needed.
    later(0.4);
    EXPECT_TRUE(pressStates.empty());
    later(0.2);
    window->sendTouch(1, TouchPhase::Moved, { 12, 10 });
    window->sendTouch(1, TouchPhase::Ended, { 12, 10 });
    EXPECT_EQ(pressStates, (std::vector<State> { State::Began, State::Changed, State::Ended }));
    // Removed so that only the pan competes with the button for the next touches.
    area->removeGestureRecognizer(*press);

    // A button under a pan loses its touch once the pan begins.
    auto button = make<Button>();
    button->setFrame({ { 0, 0 }, { 100, 100 } });
    area->addSubview(button);
    int taps = 0;
    int cancels = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    button->addTarget([&](Control&) { ++cancels; }, ControlEvent::TouchCancel);
    Point translation;
    auto pan = make<PanGestureRecognizer>([&](GestureRecognizer& recognizer) {
        translation = static_cast<PanGestureRecognizer&>(recognizer).translationInView(area.get());
    });
    area->addGestureRecognizer(pan);
    window->sendTouch(2, TouchPhase::Began, { 20, 20 });
    // 4 points are too few to start a pan; the next move, 40 across and 30 down from the start, is
    // enough and cancels the button's touch.
    window->sendTouch(2, TouchPhase::Moved, { 24, 20 });
    EXPECT_EQ(pan->state(), State::Possible);
    window->sendTouch(2, TouchPhase::Moved, { 60, 50 });
    window->sendTouch(2, TouchPhase::Ended, { 70, 50 });
    EXPECT_EQ(pan->state(), State::Ended);
    // Measured from where the finger went down, not from where the pan was recognized: 70 - 20 and
    // 50 - 20.
    EXPECT_EQ(translation, (Point { 50, 30 }));
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(cancels, 1);

    // A tap too short to pan reaches the button.
    window->tap({ 20, 20 });
    EXPECT_EQ(taps, 1);
}

TEST_F(GestureTest, AnimationsTakeTheirFinalValuesAndCompleteOnTheClock)
{
    std::vector<bool> completions;
    ViewAnimation::animate(
        0.25, [&] { area->setAlpha(0); }, [&](bool finished) { completions.push_back(finished); });
    // The property holds its final value at once, while the completion waits for the full
    // duration: 0.2 + 0.05 = 0.25 seconds.
    EXPECT_EQ(area->alpha(), 0);
    later(0.2);
    EXPECT_TRUE(completions.empty());
    later(0.05);
    EXPECT_EQ(completions, std::vector<bool> { true });
    // With no duration and nothing to animate, the completion still runs, here by the time drain()
    // returns.
    ViewAnimation::animate(0, {}, [&](bool finished) { completions.push_back(finished); });
    drain();
    EXPECT_EQ(completions.size(), 2u);
}
