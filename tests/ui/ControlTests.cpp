/*
 * Drives buttons, switches, segmented controls, steppers and text fields inside a window and
 * checks what comes back: events, values and drawn pixels. Touches enter through the window at
 * window coordinates, so hit testing and event delivery are covered along with the control's own
 * logic. Targets and a recording delegate append to local lists or counters, which the tests
 * compare with the exact sequence expected. The inset test works on a button without a window and
 * finds its contents by colour in a snapshot.
 */
#include "UITestSupport.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "notify/NotificationCenter.h"
#include "notify/NotificationObserver.h"
#include "ui/Button.h"
#include "ui/SegmentedControl.h"
#include "ui/Stepper.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextFieldDelegate.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A window with an empty root view controller. The constructor sets that controller, which
// content() relies on when it dereferences it.
struct Screen {
    RefPtr<Window> window = make<Window>(Rect { {}, { 320, 480 } });
    Screen() { window->setRootViewController(make<ViewController>()); }
    View& content() { return *window->rootViewController()->view(); }
    // Places the view, attaches it to the root view and updates the window before returning, so a
    // test can send a touch straight away. The same view comes back, which lets a test create and
    // place it in one expression.
    template<typename T> RefPtr<T> add(RefPtr<T> view, Rect frame)
    {
        view->setFrame(frame);
        content().addSubview(view);
        window->update();
        return view;
    }
};

} // namespace

TEST(ControlTest, ATapInsideSendsTouchUpInsideAndOutsideDoesNot)
{
    Screen screen;
    auto button = screen.add(make<Button>(), { { 10, 10 }, { 100, 44 } });
    button->setTitle("Save");
    std::vector<uint32_t> events;
    button->addTarget([&](Control&) { events.push_back(ControlEvent::TouchDown); }, ControlEvent::TouchDown);
    button->addTarget([&](Control&) { events.push_back(ControlEvent::TouchUpInside); }, ControlEvent::TouchUpInside);
    button->addTarget([&](Control&) { events.push_back(ControlEvent::TouchUpOutside); }, ControlEvent::TouchUpOutside);

    // The frame spans x 10 to 110 and y 10 to 54, so (50, 30) is inside it.
    screen.window->tap({ 50, 30 });
    EXPECT_EQ(events, (std::vector<uint32_t> { ControlEvent::TouchDown, ControlEvent::TouchUpInside }));
    events.clear();
    // Touch id 1 ties the three phases to one finger. It goes down inside the button and lifts at
    // (200, 300), far outside, so the highlight goes off during the move and the lift counts as
    // outside.
    screen.window->sendTouch(1, TouchPhase::Began, { 50, 30 });
    EXPECT_TRUE(button->isHighlighted());
    screen.window->sendTouch(1, TouchPhase::Moved, { 200, 300 });
    EXPECT_FALSE(button->isHighlighted());
    screen.window->sendTouch(1, TouchPhase::Ended, { 200, 300 });
    EXPECT_EQ(events, (std::vector<uint32_t> { ControlEvent::TouchDown, ControlEvent::TouchUpOutside }));

    events.clear();
    // A disabled button sends no event, not even TouchDown. Its accessibility label still reads
    // "Save", because no title has been set for the disabled state yet.
    button->setEnabled(false);
    screen.window->tap({ 50, 30 });
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(button->accessibilityLabel(), String("Save"));
    // A title for one state leaves the others alone: Highlighted has none of its own and falls
    // back to "Save".
    button->setTitle("Saving", ControlState::Disabled);
    EXPECT_EQ(button->currentTitle(), String("Saving"));
    EXPECT_EQ(button->titleForState(ControlState::Highlighted), String("Save"));
}

TEST(ControlTest, SwitchesSegmentsAndSteppersChangeTheirValueOnTaps)
{
    Screen screen;
    int changes = 0;
    // All three controls share this counter, so the total at the end exposes a missing event as
    // well as a superfluous one.
    auto count = [&](Control&) { ++changes; };
    auto toggle = screen.add(make<Switch>(), { { 10, 10 }, { 51, 31 } });
    toggle->addTarget(count, ControlEvent::ValueChanged);
    screen.window->tap({ 30, 25 });
    EXPECT_TRUE(toggle->isOn());

    auto segments
        = screen.add(make<SegmentedControl>(std::vector<String> { "A", "B", "C" }), { { 10, 60 }, { 300, 32 } });
    segments->addTarget(count, ControlEvent::ValueChanged);
    segments->setEnabled(false, 2);
    // The control starts at x 10 and is 300 wide, so x 150 lies 140 in, within the middle third:
    // index 1.
    screen.window->tap({ 150, 70 });
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    // Neither tap may change the selection or send ValueChanged. The second one, 290 points in,
    // hits the segment disabled above.
    screen.window->tap({ 150, 70 });
    screen.window->tap({ 300, 70 });
    EXPECT_EQ(segments->selectedSegmentIndex(), 1) << "same segment, then a disabled one";
    // The selection stays with its segment, not with its index: "B" moves from 1 to 2 when "Z"
    // goes in before it. Removing the selected segment then leaves no selection.
    segments->insertSegmentWithTitle("Z", 0);
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);
    segments->removeSegmentAtIndex(2);
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::noSegment);

    auto stepper = screen.add(make<Stepper>(), { { 10, 120 }, { 94, 29 } });
    stepper->addTarget(count, ControlEvent::ValueChanged);
    stepper->setMaximumValue(2);
    // x 90 is on the increasing half. The value goes 0, 1, 2 and stays at the maximum on the third
    // tap, which sends no event.
    screen.window->tap({ 90, 130 });
    screen.window->tap({ 90, 130 });
    screen.window->tap({ 90, 130 });
    EXPECT_EQ(stepper->value(), 2);
    // With wrapping on, a step up from 2 lands on 0, and a step down from 0 lands on 2. Both count
    // as changes.
    stepper->setWraps(true);
    screen.window->tap({ 90, 130 });
    EXPECT_EQ(stepper->value(), 0);
    screen.window->tap({ 20, 130 });
    EXPECT_EQ(stepper->value(), 2);
    // One from the switch, one from the segments, two from the stepper up to its maximum and two
    // from wrapping. Inserting and removing segments in code adds nothing.
    EXPECT_EQ(changes, 1 + 1 + 2 + 2);
}

namespace {

// Where a button draws its image (pure red) and its title (pure blue): the left and top edges of each.
struct ButtonContent {
    // -1 means the colour was not found; real pixel positions start at 0.
    int imageLeft { -1 }, imageTop { -1 }, titleLeft { -1 }, titleTop { -1 };
};

// Takes a snapshot at scale 1, so that pixel offsets can be compared with insets in points, and
// scans it row by row for the two colours.
ButtonContent drawnContent(Button& button)
{
    RefPtr<Image> shot = button.snapshot(1);
    ButtonContent found;
    const Bitmap& bitmap = shot->bitmap();
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            PixelRGBA pixel = bitmap.pixel(x, y);
            // Faint pixels are skipped, and the colour limits below skip blended ones, so an edge
            // is the first nearly pure pixel.
            if (pixel.alpha < 200)
                continue;
            // Rows are visited from the top, so the first hit fixes the top edge. The left edge
            // needs the minimum over all rows, since a lower row may reach further left.
            auto note = [&](int& left, int& top) {
                if (left < 0 || x < left)
                    left = x;
                if (top < 0)
                    top = y;
            };
            if (pixel.red > 200 && pixel.green < 60 && pixel.blue < 60)
                note(found.imageLeft, found.imageTop);
            else if (pixel.blue > 200 && pixel.red < 60 && pixel.green < 60)
                note(found.titleLeft, found.titleTop);
        }
    }
    return found;
}

} // namespace

// Content insets add to the fitting size and move the image and title to the middle of what they leave;
// title insets move only the title, by half the difference of opposite insets, and leave the size alone.
TEST(ControlTest, EdgeInsetsMoveAButtonsTitleAndImage)
{
    auto square = Bitmap::create(10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            square->setPixel(x, y, { 255, 0, 0, 255 });
    }
    // The frame is larger than the image and title together, which leaves room for them to move.
    auto button = make<Button>(Rect { {}, { 140, 60 } });
    button->setImage(Image::create(square));
    button->setTitle("Go");
    button->setTitleColor(Color::create(0, 0, 1));
    const Size plainSize = button->sizeThatFits({});
    const ButtonContent plain = drawnContent(*button);
    // Both colours must have been found, with the image left of the title. Otherwise a -1 would
    // enter the differences below and make them meaningless.
    ASSERT_GE(plain.imageLeft, 0);
    ASSERT_GT(plain.titleLeft, plain.imageLeft);

    // Insets are listed top, left, bottom, right. In the last case the content moves by (5 - 13) /
    // 2 = -4, the title by a further (8 - -8) / 2 = 8, giving 4, and the width grows by 5 + 13 =
    // 18.
    struct Case {
        const char* what;
        EdgeInsets content;
        EdgeInsets title;
        int imageShiftX, titleShiftX, shiftY;
        double extraWidth;
    } cases[] = {
        { "content inset left", { 0, 20, 0, 0 }, {}, 10, 10, 0, 20 },
        { "content inset right", { 0, 0, 0, 20 }, {}, -10, -10, 0, 20 },
        { "content inset top", { 10, 0, 0, 0 }, {}, 0, 0, 5, 0 },
        { "title moved right", {}, { 0, 8, 0, -8 }, 0, 8, 0, 0 },
        { "title moved right in uneven content insets", { 5, 5, 5, 13 }, { 0, 8, 0, -8 }, -4, 4, 0, 18 },
    };
    for (const Case& c : cases) {
        // Both insets are set in each round, so nothing carries over from the previous case.
        button->setContentEdgeInsets(c.content);
        button->setTitleEdgeInsets(c.title);
        ButtonContent moved = drawnContent(*button);
        EXPECT_EQ(moved.imageLeft - plain.imageLeft, c.imageShiftX) << c.what;
        EXPECT_EQ(moved.titleLeft - plain.titleLeft, c.titleShiftX) << c.what;
        EXPECT_EQ(moved.imageTop - plain.imageTop, c.shiftY) << c.what;
        EXPECT_EQ(moved.titleTop - plain.titleTop, c.shiftY) << c.what;
        Size fitting = button->sizeThatFits({});
        EXPECT_DOUBLE_EQ(fitting.width, plainSize.width + c.extraWidth) << c.what;
    }
    button->setContentEdgeInsets({ 20, 0, 20, 0 });
    button->setTitleEdgeInsets({ 30, 0, 0, 0 });
    // The taller of the title's text and the 10 point image decides the height; the insets then
    // add 20 + 20.
    double contentHeight = std::max(TextLayout("Go", button->font()).size().height, 10.0);
    EXPECT_DOUBLE_EQ(button->sizeThatFits({}).height, contentHeight + 40)
        << "top and bottom content insets add to the height, title insets do not";
}

namespace {

// Turns down only text that contains a "7", and logs the start and end of editing in one list so
// that their order can be checked.
class RefusingDigits final : public TextFieldDelegate {
public:
    bool shouldChangeCharacters(TextField&, TextRange, const String& text) override { return !text.contains("7"); }
    bool shouldReturn(TextField&) override { return returns; }
    void didBeginEditing(TextField&) override { calls.push_back("begin"); }
    void didEndEditing(TextField&) override { calls.push_back("end"); }
    // The return key is refused until a test sets this to true.
    bool returns { false };
    std::vector<std::string> calls;
};

} // namespace

// A field being edited leaves the window with its container (a table cell going back to its pool, a
// screen going away): its editing ends while it is still in place, and the window keeps no responder.
TEST(TextFieldTest, LeavingTheWindowEndsEditing)
{
    Screen screen;
    auto cell = screen.add(make<View>(), { { 0, 0 }, { 320, 44 } });
    auto field = make<TextField>();
    field->setFrame({ { 10, 5 }, { 200, 34 } });
    cell->addSubview(field);
    RefusingDigits delegate;
    field->setDelegate(&delegate);
    bool inPlaceAtEnd = false;
    // Reads the window at the moment the event is sent, which tells an end before the removal from
    // one after it.
    field->addTarget([&](Control&) { inPlaceAtEnd = field->window() != nullptr; }, ControlEvent::EditingDidEnd);
    ASSERT_TRUE(field->becomeFirstResponder());
    cell->removeFromSuperview();
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "begin", "end" }));
    EXPECT_TRUE(inPlaceAtEnd);
    EXPECT_FALSE(screen.window->firstResponder());
    // Leaving again, or leaving without editing, tells nothing more.
    screen.content().addSubview(cell);
    cell->removeFromSuperview();
    EXPECT_EQ(delegate.calls.size(), 2u);
    // The delegate lives on the stack and is destroyed before the field, so the field must let go
    // of it first.
    field->setDelegate(nullptr);
}

TEST(TextFieldTest, TypingReplacesTheSelectionInUTF16Units)
{
    Screen screen;
    auto field = screen.add(make<TextField>(), { { 10, 10 }, { 200, 34 } });
    RefusingDigits delegate;
    field->setDelegate(&delegate);
    int edits = 0;
    field->addTarget([&](Control&) { ++edits; }, ControlEvent::EditingChanged);
    std::vector<String> keyboard;
    auto shown = NotificationCenter::defaultCenter().addObserver(
        "UIKeyboardWillShowNotification", [&](const Notification&) { keyboard.push_back("show"); });
    auto hidden = NotificationCenter::defaultCenter().addObserver(
        "UIKeyboardDidHideNotification", [&](const Notification&) { keyboard.push_back("hide"); });

    screen.window->tap({ 50, 20 });
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(screen.window->keyboardFrame().size.height == 0);
    // The emoji takes two UTF-16 units, so the text is 1 + 2 + 1 = 4 units long and the caret ends
    // up at 4.
    field->insertText(u"a\U0001F600b");
    EXPECT_EQ(field->selectedRange(), (TextRange { 4, 0 }));
    // A position inside the emoji's surrogate pair widens to the whole pair.
    field->setSelectedRange({ 2, 1 });
    EXPECT_EQ(field->selectedRange(), (TextRange { 1, 2 }));
    field->insertText("c");
    EXPECT_EQ(field->text(), String("acb"));
    // The delegate refuses this text, so neither the field nor the edit count changes.
    field->insertText("7");
    EXPECT_EQ(field->text(), String("acb"));
    field->setText(u"x\U0001F600");
    // Deleting backward removes the whole surrogate pair; removing one unit would leave half a
    // character behind.
    field->deleteBackward();
    EXPECT_EQ(field->text(), String("x"));
    // The two accepted insertions and the deletion count. The refused "7" and setText() do not.
    EXPECT_EQ(edits, 3);

    bool returned = false;
    field->addTarget([&](Control&) { returned = true; }, ControlEvent::PrimaryActionTriggered);
    // The primary action fires only if the delegate's shouldReturn() agrees.
    field->pressReturn();
    EXPECT_FALSE(returned);
    delegate.returns = true;
    field->pressReturn();
    EXPECT_TRUE(returned);

    field->resignFirstResponder();
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "begin", "end" }));
    EXPECT_EQ(keyboard, (std::vector<String> { "show", "hide" }));
    field->setDelegate(nullptr);
}
