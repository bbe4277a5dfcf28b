/*
 * Drives a text view by simulated taps and typing and checks what it tells its delegate, what it
 * holds and what it draws. The fixture puts one editable view into a window, with a delegate that
 * logs its calls as strings, so a test can compare a whole editing session in order. Later tests
 * turn editing off to look at detected links and highlighted ranges, both of which show up as runs
 * of the styled text. Ranges and offsets count UTF-16 units throughout.
 */
#include "UITestSupport.h"
#include "notify/NotificationCenter.h"
#include "ui/ScreenDriver.h"
#include "ui/TextView.h"
#include "ui/TextViewDelegate.h"
#include "ui/Window.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "net/URL.h"
#include "text/AttributedString.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Logs the editing calls in order and steers them: editing may not begin until mayBegin is set,
// and the text "!" is refused.
class Editor final : public TextViewDelegate {
public:
    bool textViewShouldBeginEditing(TextView&) override { return mayBegin; }
    void textViewDidBeginEditing(TextView&) override { events.push_back("begin"); }
    void textViewDidEndEditing(TextView&) override { events.push_back("end"); }
    bool shouldChangeTextInRange(TextView&, TextRange range, const String& text) override
    {
        // Logged before the decision, so a refused change appears too, but without a "now" entry
        // after it. A deletion has an empty text and leaves a trailing space, as in "change 1+2 ".
        events.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " " + text.utf8());
        return text != String("!");
    }
    void textViewDidChange(TextView& view) override { events.push_back("now " + view.text().utf8()); }

    bool mayBegin { false };
    std::vector<std::string> events;
};

class TextViewTest : public ScriptedUITest {
protected:
    void SetUp() override
    {
        ScriptedUITest::SetUp();
        textView->setDelegate(&editor);
        window->addSubview(textView);
    }

    // Declared first and so destroyed last, after the fixture has let go of the window and the
    // view that call it.
    Editor editor;
    RefPtr<Window> window = make<Window>(Rect { {}, { 320, 480 } });
    RefPtr<TextView> textView = make<TextView>(Rect { { 0, 0 }, { 320, 200 } });
    // Built from the window, so it must stay declared after it.
    ScreenDriver driver { window };
};

} // namespace

TEST_F(TextViewTest, TypingAsksTheDelegateAndCountsUTF16Units)
{
    int keyboards = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "UIKeyboardWillShowNotification", [&](const Notification&) { ++keyboards; });
    // The tap itself succeeds even though the delegate then refuses to let editing begin.
    ASSERT_TRUE(driver.tap(*textView));
    EXPECT_FALSE(textView->isFirstResponder()) << "the delegate refused";
    editor.mayBegin = true;
    ASSERT_TRUE(driver.tap(*textView));
    EXPECT_TRUE(textView->isFirstResponder());
    // One notification after two taps: the refused one brought up no keyboard.
    EXPECT_EQ(keyboards, 1);

    ASSERT_TRUE(driver.type(String::fromUTF8("a\xF0\x9F\x98\x80")));
    // Typing reports success although the delegate turns the change down; only the text shows the
    // refusal.
    EXPECT_TRUE(driver.type("!"));
    EXPECT_EQ(textView->text(), String::fromUTF8("a\xF0\x9F\x98\x80")) << "the delegate kept the text";
    // "a" is one unit and the emoji a surrogate pair of two, so the caret stands at 3.
    EXPECT_EQ(textView->selectedRange(), (TextRange { 3, 0 }));
    // Position 2 lies between the halves of the pair, which occupies units 1 and 2.
    textView->setSelectedRange({ 2, 0 });
    EXPECT_EQ(textView->selectedRange(), (TextRange { 1, 2 })) << "widened to the whole pair";
    textView->setSelectedRange({ 3, 0 });
    // From the caret at 3 one backspace removes both units of the emoji, asked for as a single
    // change 1+2, so no lone surrogate remains.
    textView->deleteBackward();
    EXPECT_EQ(textView->text(), String("a"));
    EXPECT_EQ(editor.events,
        (std::vector<std::string> { "begin", "change 0+0 a\xF0\x9F\x98\x80", "now a\xF0\x9F\x98\x80", "change 3+0 !",
            "change 1+2 ", "now a" }));

    window->makeFirstResponder(nullptr);
    EXPECT_EQ(editor.events.back(), "end");
    textView->setEditable(false);
    textView->insertText("x");
    EXPECT_EQ(textView->text(), String("a")) << "read-only";
}

TEST_F(TextViewTest, LongTextWrapsAndScrolls)
{
    String paragraph = "Each line of this text is long enough to wrap several times over in a narrow view. ";
    String text;
    for (int i = 0; i < 10; ++i)
        text = text + paragraph;
    textView->setText(text);
    textView->layoutIfNeeded();
    // Twice the view's height of 200, which leaves room for the offset of 100 set below.
    EXPECT_GT(textView->contentSize().height, 400);
    EXPECT_EQ(textView->contentSize().width, 320);
    // A height of 0 in the offered size does not limit the result; only the width decides the
    // wrapping.
    EXPECT_EQ(textView->sizeThatFits({ 320, 0 }).height, textView->contentSize().height);
    textView->setContentOffset({ 0, 100 });
    EXPECT_EQ(textView->contentOffset().y, 100);
}

namespace {

// Logs a tapped link as its address followed by location+length.
class LinkTaps final : public TextViewDelegate {
public:
    void textViewDidTapLink(TextView&, const URL& link, TextRange range) override
    {
        taps.push_back(link.absoluteString().utf8() + " " + std::to_string(range.location) + "+" + std::to_string(range.length));
    }
    std::vector<std::string> taps;
};

// Counts nearly opaque pixels whose red, green and blue are each less than 20 from the wanted
// colour, which allows for blended edges. For 255, 255, 0 a pixel of 240, 240, 15 counts, while a
// red of 235 is already too far.
size_t pixelsNear(const Image& image, PixelRGBA wanted)
{
    size_t count = 0;
    const Bitmap& bitmap = image.bitmap();
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            PixelRGBA pixel = bitmap.pixel(x, y);
            count += std::abs(pixel.red - wanted.red) < 20 && std::abs(pixel.green - wanted.green) < 20 && std::abs(pixel.blue - wanted.blue) < 20 && pixel.alpha > 200;
        }
    }
    return count;
}

} // namespace

// A text that cannot be edited shows the data it finds in the link colour, and a tap on a link hands it
// to the delegate; while the text can be edited, or with no type asked for, nothing is found.
TEST_F(TextViewTest, FoundDataIsShownAndItsLinksTapped)
{
    LinkTaps taps;
    // Lies over the corner of the fixture's own text view and is added after it.
    auto shown = make<TextView>(Rect { { 0, 0 }, { 240, 36 } });
    shown->setDelegate(&taps);
    window->addSubview(shown);
    shown->setText("https://example.org/x");
    shown->setEditable(false);
    // Being read-only is not enough: no data type has been asked for yet.
    EXPECT_TRUE(shown->detectedData().empty());
    shown->setDataDetectorTypes(TextView::AllTypes);
    auto found = shown->detectedData();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, uint64_t(DataDetector::Link));
    auto styled = shown->styledText();
    // The link is the whole text, 21 units long, so there is a single run.
    ASSERT_EQ(styled->runs().size(), 1u);
    ASSERT_TRUE(styled->runs()[0].attributes.foregroundColor);
    EXPECT_TRUE(styled->runs()[0].attributes.foregroundColor->isEqual(*Color::create(0, 0.478, 1)));
    ASSERT_TRUE(driver.tap(*shown));
    EXPECT_EQ(taps.taps, (std::vector<std::string> { "https://example.org/x 0+21" }));

    shown->setText("Mail me at ann@example.org soon");
    found = shown->detectedData();
    ASSERT_EQ(found.size(), 1u);
    // "Mail me at " is 11 units long. The address splits the text into three runs: before, inside
    // and after it.
    EXPECT_EQ(found[0].location, 11u);
    EXPECT_EQ(shown->styledText()->runs().size(), 3u);

    shown->setEditable(true);
    EXPECT_TRUE(shown->detectedData().empty());
    // Read-only again with the types still set, so the next empty result comes from asking for no
    // type.
    shown->setEditable(false);
    shown->setDataDetectorTypes(0);
    EXPECT_TRUE(shown->detectedData().empty());
    EXPECT_EQ(shown->styledText()->runs().size(), 1u);
}

// A highlighted range is drawn on its own colour, apart from the selection, and scrolled into view.
TEST_F(TextViewTest, AHighlightedRangeIsDrawnOnItsColourAndScrolledTo)
{
    String paragraph = "Each line of this text is long enough to wrap several times over in a narrow view. ";
    String text;
    for (int i = 0; i < 10; ++i)
        text = text + paragraph;
    textView->setText(text + "LAST");
    textView->setEditable(false);
    textView->layoutIfNeeded();
    // The length of the text without "LAST" is where that word begins.
    TextRange last { text.length(), 4 };
    textView->setHighlightedRange(last, Color::create(1, 1, 0), Color::create(0, 0, 0));
    // The selection stays an empty range at the end of the text; highlighting does not move it.
    EXPECT_EQ(textView->selectedRange(), (TextRange { textView->text().length(), 0 }));
    auto runs = textView->styledText()->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].location, text.length());
    EXPECT_TRUE(runs[1].attributes.backgroundColor->isEqual(*Color::create(1, 1, 0)));

    // Highlighting alone does not scroll; that takes the separate call below.
    EXPECT_EQ(textView->contentOffset().y, 0);
    textView->scrollRangeToVisible(last);
    EXPECT_GT(textView->contentOffset().y, 100);
    RefPtr<Image> picture = textView->snapshot(1);
    ASSERT_TRUE(picture);
    EXPECT_GT(pixelsNear(*picture, { 255, 255, 0, 255 }), 100u);
    textView->setHighlightedRange(std::nullopt);
    // No yellow remains without the highlight, so the pixels counted before came from it.
    EXPECT_EQ(pixelsNear(*textView->snapshot(1), { 255, 255, 0, 255 }), 0u);
    textView->scrollRangeToVisible({ 0, 4 });
    EXPECT_EQ(textView->contentOffset().y, 0);
}
