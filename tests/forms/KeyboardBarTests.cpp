/*
 * Checks the keyboard bar's measures, its key titles and its reaction to touches without a window
 * or a presenter. Touches are made by hand: centerOfItem() finds a key from the row's layout, and
 * press() puts a finger down, moves the virtual clock and lifts it, so the time held is exact and
 * no test waits. RecordingKeyboard notes the text that plain string items would insert, while
 * action items report through their own handlers. Expected sizes build on a first row 48 points
 * high and a second row of 67.
 */
#include "forms/KPKeyboardButton.h"
#include "forms/KPKeyboardCell.h"
#include "forms/KPSupplementalKeyboard.h"
#include "forms/KPSupplementalKeyboardKeyAction.h"
#include "forms/KPSupplementalKeyboardRow.h"
#include "image/TextLayout.h"
#include "loop/RunLoop.h"
#include "support/VirtualClock.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/Touch.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

using Action = KPSupplementalKeyboardKeyAction;

// A bar that records what its plain items would put into the text.
class RecordingKeyboard final : public KPSupplementalKeyboard {
public:
    std::vector<std::pair<std::string, bool>> taps;
    void setTextComponentText(const String& text, bool longTap) override { taps.emplace_back(text.utf8(), longTap); }
};

RefPtr<RecordingKeyboard> makeBar(double width = 375)
{
    auto bar = make<RecordingKeyboard>();
    bar->setFrame({ { 0, 0 }, { width, KPSupplementalKeyboard::firstRowHeight } });
    // Rows need a layout before their items can be located.
    bar->layoutIfNeeded();
    return bar;
}

// Gives the point in the bar's coordinates. The bar has no parent and sits at the origin, so these
// serve as window coordinates for a touch. It is worked out anew for each tap, which matters once
// an opened second row has pushed the first one down.
Point centerOfItem(KPSupplementalKeyboard& bar, KPSupplementalKeyboardRow& row, size_t index)
{
    auto attributes = row.layoutAttributesForItemAtIndexPath({ 0, index });
    EXPECT_TRUE(attributes);
    // A missing item fails the expectation above and then yields an empty rectangle, so the test
    // reports it rather than dereferencing null.
    Rect frame = row.convertRectToView(attributes ? attributes->frame : Rect {}, &bar);
    return { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
}

// A finger put down on one point and lifted on another after the time held.
void press(KPSupplementalKeyboardRow& row, Point down, Point up, double seconds = 0.1)
{
    Touch touch;
    touch.locationInWindow = down;
    touch.firstLocationInWindow = down;
    row.touchesBegan(touch);
    // The clock moves between down and up, so the row sees this as the time held. It relies on the
    // fixture's virtual clock being installed.
    Clock::advance(std::chrono::duration<double>(seconds));
    touch.locationInWindow = up;
    touch.phase = TouchPhase::Ended;
    row.touchesEnded(touch);
}

void tapItem(KPSupplementalKeyboard& bar, KPSupplementalKeyboardRow& row, size_t index, double seconds = 0.1)
{
    Point point = centerOfItem(bar, row, index);
    press(row, point, point, seconds);
}

class KeyboardBar : public testing::Test {
protected:
    OrvexTest::VirtualClock clock { Date(800000000) };
};

} // namespace

TEST_F(KeyboardBar, ButtonWidths)
{
    Font font = Font::named("System", 17);
    String longTitle = "A rather long key title";
    // Measured with the same layout code and font, so the expected widths follow the installed
    // font rather than fixed numbers. A long key is 5 wider than this, the text's width plus 15 in
    // all.
    double natural = 10 + TextLayout(longTitle, font).size().width;
    struct WidthCase {
        const char* title;
        double preferredWidth;
        // The preferred width acts as a minimum: "ab" stays at 44 for -1 and 0 and grows to 60 for
        // 60, while the long title keeps its natural + 5 even when 60 is asked for.
        double expected;
    } cases[] {
        { "ab", -1, 44 },
        { "ab", 0, 44 },
        { "ab", 60, 60 },
        { "A rather long key title", -1, natural + 5 },
        { "A rather long key title", 60, natural + 5 },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.title);
        auto button = make<KPKeyboardButton>();
        // An odd origin and a tiny size show that setting the title replaces the size but leaves
        // the origin alone.
        button->setFrame({ { 7, 9 }, { 1, 1 } });
        button->setPreferredWidth(test.preferredWidth);
        button->setTitle(test.title);
        EXPECT_DOUBLE_EQ(button->frame().size.width, test.expected);
        EXPECT_DOUBLE_EQ(button->frame().size.height, 44);
        EXPECT_EQ(button->frame().origin, (Point { 7, 9 }));
    }
}

TEST_F(KeyboardBar, PressingDarkensTheKeyAndReleasingRestoresIt)
{
    auto button = make<KPKeyboardButton>();
    button->setBackgroundColor(Color::create(1, 0.5, 0.2, 0.5));
    button->setPressed(true);
    auto pressed = button->backgroundColor();
    // A pressed key shows each colour component times 0.7, so 1, 0.5 and 0.2 become 0.7, 0.35 and
    // 0.14, and it is opaque whatever the alpha was.
    EXPECT_NEAR(pressed->red(), 0.7, 1e-6);
    EXPECT_NEAR(pressed->green(), 0.35, 1e-6);
    EXPECT_NEAR(pressed->blue(), 0.14, 1e-6);
    EXPECT_DOUBLE_EQ(pressed->alpha(), 1);
    button->setPressed(false);
    EXPECT_DOUBLE_EQ(button->backgroundColor()->alpha(), 0.5);

    // Even a fully clear key becomes opaque while pressed, so the press can be seen.
    button->setBackgroundColor(Color::create(0, 0, 0, 0));
    button->setPressed(true);
    EXPECT_DOUBLE_EQ(button->backgroundColor()->alpha(), 1);
}

TEST_F(KeyboardBar, TitlesWithABarShowASubtitle)
{
    auto split = Action::actionWithTitle("Copy|all", nullptr, Action::Handler());
    EXPECT_EQ(split->title(), "Copy");
    EXPECT_EQ(split->subTitle(), "all");

    auto explicitSubtitle = make<Action>();
    // The order matters: with a subtitle already there, the title is taken whole and its bar is
    // not split.
    explicitSubtitle->setSubTitle("below");
    explicitSubtitle->setTitle("Copy|all");
    EXPECT_EQ(explicitSubtitle->title(), "Copy|all");
    EXPECT_EQ(explicitSubtitle->subTitle(), "below");

    // The key with a subtitle shows its label and is as high as the sub-action row.
    auto bar = makeBar();
    bar->setItems({ Value(split), Value(String("plain")) });
    // One measuring cell is used for both keys, so it is reset before each; otherwise the second
    // key could be measured with the first one's label.
    auto& cell = bar->measuringCell();
    cell.reset();
    bar->setupButton(cell.button(), { 0, 0 }, bar->firstKeyboardRow());
    bar->setupLabel(cell.label(), { 0, 0 }, bar->firstKeyboardRow());
    EXPECT_FALSE(cell.label().isHidden());
    EXPECT_EQ(cell.label().text(), "all");
    EXPECT_NEAR(cell.intrinsicContentSize().height, KPSupplementalKeyboard::secondRowHeight, 2);
    cell.reset();
    bar->setupLabel(cell.label(), { 0, 1 }, bar->firstKeyboardRow());
    EXPECT_TRUE(cell.label().isHidden());
    EXPECT_DOUBLE_EQ(cell.intrinsicContentSize().height, KPSupplementalKeyboard::firstRowHeight);
}

TEST_F(KeyboardBar, SubActionsOpenASecondRowAbove)
{
    auto bar = makeBar();
    int subTapped = 0;
    Action::Actions subActions;
    for (const char* title : { "one", "two", "three" })
        subActions.push_back(Action::actionWithTitle(title, nullptr, [&](Action&) { ++subTapped; }));
    auto opener = Action::actionWithTitle("More", nullptr, subActions);
    bar->setItems({ Value(opener) });
    EXPECT_DOUBLE_EQ(bar->intrinsicContentSize().height, 48);

    tapItem(*bar, bar->firstKeyboardRow(), 0);
    EXPECT_EQ(bar->selectedKeyboardAction(), opener);
    EXPECT_FALSE(bar->secondKeyboardRowHidden());
    // 115 is the first row's 48 plus the second row's 67; the bar's own frame grows with it.
    EXPECT_DOUBLE_EQ(bar->intrinsicContentSize().height, 115);
    EXPECT_DOUBLE_EQ(bar->frame().size.height, 115);
    // The rows take their new places only on layout: the second row on top at 0, the first moved
    // down to 67.
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->secondKeyboardRow().frame(), (Rect { { 0, 0 }, { 375, 67 } }));
    EXPECT_EQ(bar->firstKeyboardRow().frame(), (Rect { { 0, 67 }, { 375, 48 } }));
    EXPECT_EQ(bar->secondKeyboardRow().items().size(), 3u);

    // Running a sub-action leaves its opener selected and the second row open; only the next tap
    // on the opener closes them.
    tapItem(*bar, bar->secondKeyboardRow(), 1);
    EXPECT_EQ(subTapped, 1);
    EXPECT_EQ(bar->selectedKeyboardAction(), opener);

    tapItem(*bar, bar->firstKeyboardRow(), 0);
    EXPECT_FALSE(bar->selectedKeyboardAction());
    EXPECT_TRUE(bar->secondKeyboardRowHidden());
    EXPECT_DOUBLE_EQ(bar->intrinsicContentSize().height, 48);
}

TEST_F(KeyboardBar, KeysWithoutSubActionsRunTheirHandlerAndStayUnselected)
{
    auto bar = makeBar();
    int handled = 0;
    int updates = 0;
    // The last two arguments are the handler and the update callback. The update runs once on
    // creation and once after each tap, so two taps make two handler calls and three updates.
    auto key = Action::actionWithTitle("Key", nullptr, nullptr, false, [&](Action&) { ++handled; }, [&](Action&) {
        ++updates;
        return true;
    });
    EXPECT_EQ(updates, 1); // the key shows its state from the start
    bar->setItems({ Value(key) });
    tapItem(*bar, bar->firstKeyboardRow(), 0);
    tapItem(*bar, bar->firstKeyboardRow(), 0);
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(updates, 3);
    EXPECT_FALSE(bar->selectedKeyboardAction());
    EXPECT_TRUE(bar->secondKeyboardRowHidden());
    // Without a selected action there is nothing to show in the second row, so the request to open
    // it has no effect.
    bar->setSecondKeyboardRowHidden(false);
    EXPECT_TRUE(bar->secondKeyboardRowHidden());
}

TEST_F(KeyboardBar, TapsAndLongTaps)
{
    auto bar = makeBar();
    bar->setItems({ Value(String("first")), Value(String("second")) });
    auto& row = bar->firstKeyboardRow();
    struct TapCase {
        double seconds;
        bool longTap;
    } cases[] { { 0.1, false }, { 0.7, false }, { 0.8, true } };
    for (auto& test : cases) {
        bar->taps.clear();
        tapItem(*bar, row, 1, test.seconds);
        ASSERT_EQ(bar->taps.size(), 1u) << test.seconds;
        EXPECT_EQ(bar->taps[0], std::make_pair(std::string("second"), test.longTap)) << test.seconds;
    }

    bar->taps.clear();
    // A finger lifted over another key than the one it went down on taps neither.
    press(row, centerOfItem(*bar, row, 0), centerOfItem(*bar, row, 1));
    EXPECT_TRUE(bar->taps.empty());

    Touch touch;
    touch.locationInWindow = centerOfItem(*bar, row, 0);
    row.touchesBegan(touch);
    EXPECT_EQ(bar->tapIndexPath(), (IndexPath { 0, 0 }));
    // Cancelling forgets the pressed key, so the tap() that follows has no item to act on and
    // records nothing.
    row.touchesCancelled(touch);
    EXPECT_FALSE(bar->tapIndexPath());
    row.tap();
    EXPECT_TRUE(bar->taps.empty());
}

TEST_F(KeyboardBar, HiddenWithoutItemsWhileServingAComponent)
{
    auto bar = makeBar();
    auto field = make<TextField>();
    bar->setTextComponent(field);
    EXPECT_EQ(field->inputAccessoryView(), bar);
    // Hidden because it serves a field but has no items; setting one is enough to show it.
    EXPECT_TRUE(bar->isHidden());
    bar->setItems({ Value(String("x")) });
    EXPECT_FALSE(bar->isHidden());

    // Letting go of the component also drops the items, and the bar is visible again although
    // empty. The field still keeps the bar as its accessory view.
    bar->setTextComponent(nullptr);
    EXPECT_TRUE(bar->items().empty());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(field->inputAccessoryView(), bar);
}

TEST_F(KeyboardBar, KeysAreCentredUntilTheyFillTheBar)
{
    auto bar = makeBar(375);
    bar->setItems({ Value(String("ab")), Value(String("cd")) });
    auto& row = bar->firstKeyboardRow();
    // Two 44 pt keys 10 pt apart.
    EXPECT_DOUBLE_EQ(row.contentInset().left, (375 - 98) / 2.0);
    // Only the left inset centres the keys, here at 138.5 for 98 points of keys in 375; the right
    // one stays at the 3-point margin.
    EXPECT_DOUBLE_EQ(row.contentInset().right, 3);
    EXPECT_NEAR(bar->cellRectAtIndexPath({ 0, 0 }).origin.x, (375 - 98) / 2.0, 0.01);

    std::vector<Value> many;
    for (int index = 0; index < 20; ++index)
        many.emplace_back(String("key") + String::number(static_cast<int64_t>(index)));
    // Twenty keys of at least 44 points with 10 between them need 1070 or more, so nothing is left
    // to centre and the left inset falls back to 3.
    bar->setItems(many);
    EXPECT_DOUBLE_EQ(row.contentInset().left, 3);
    EXPECT_NEAR(bar->cellRectAtIndexPath({ 0, 0 }).origin.x, 3, 0.01);
}

TEST_F(KeyboardBar, NewItemsScrollToTheSelectedKey)
{
    // Narrow enough that eight keys, at least 422 points together, have to scroll.
    auto bar = makeBar(200);
    std::vector<Value> items;
    for (int index = 0; index < 8; ++index) {
        auto key = Action::actionWithTitle(String("key") + String::number(static_cast<int64_t>(index)), nullptr, Action::Handler());
        // Selected before the items are set, since it is setItems() that scrolls to the selected
        // key.
        key->setSelected(index == 5);
        items.emplace_back(key);
    }
    bar->setItems(items);
    auto& row = bar->firstKeyboardRow();
    auto attributes = row.layoutAttributesForItemAtIndexPath({ 0, 5 });
    ASSERT_TRUE(attributes);
    // The selected key goes to the left edge less the 3-point margin, unless the content ends
    // sooner; then the row stops at its maximum offset.
    EXPECT_NEAR(row.contentOffset().x, std::min(attributes->frame.origin.x - 3, row.maximumContentOffset().x), 0.01);
}
