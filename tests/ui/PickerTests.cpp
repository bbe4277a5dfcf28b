/*
 * Drives a wheel picker through window taps and a date picker through direct calls, checking what
 * each selects and whom it tells. Changes made as a user would make them reach the delegate or the
 * ValueChanged target; the same changes made in code stay silent. Both also pull an out-of-range
 * value back to the nearest one allowed.
 */
#include "UITestSupport.h"
#include "support/TestSupport.h"
#include "ui/DatePicker.h"
#include "ui/PickerView.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class Wheels final : public PickerViewDataSource, public PickerViewDelegate {
public:
    size_t numberOfComponentsInPickerView(PickerView&) override { return counts.size(); }
    size_t numberOfRowsInComponent(PickerView&, size_t component) override { return counts[component]; }
    String titleForRow(PickerView&, size_t row, size_t component) override
    {
        return String::fromUTF8(std::to_string(component) + ":" + std::to_string(row));
    }
    void didSelectRow(PickerView&, size_t row, size_t component) override { picked.emplace_back(row, component); }

    // Read afresh on reload, so a test changes the wheels by assigning here and calling
    // reloadAllComponents(). The second wheel starts empty to cover the -1 selection.
    std::vector<size_t> counts { 5, 0 };
    std::vector<std::pair<size_t, size_t>> picked;
};

} // namespace

TEST(PickerViewTest, TapsTurnTheWheelToTheRowAndReloadsKeepTheSelectionInRange)
{
    Wheels rows;
    auto picker = make<PickerView>();
    picker->setDataSource(&rows);
    picker->setDelegate(&rows);
    auto window = make<Window>(Rect { {}, { 320, 216 } });
    window->addSubview(picker);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(picker->selectedRowInComponent(1), -1) << "a wheel without rows";

    // The selected row sits in the band at y = 108, half of 216, and x = 80 falls on the first
    // wheel. Two row heights below row 0 is row 2; one above that is row 1. Five above row 1 would
    // be row -4, so nothing is picked.
    window->tap({ 80, 108 + 2 * PickerView::rowHeight });
    window->tap({ 80, 108 - PickerView::rowHeight });
    window->tap({ 80, 108 });
    window->tap({ 80, 108 - 5 * PickerView::rowHeight });
    EXPECT_EQ(rows.picked, (std::vector<std::pair<size_t, size_t>> { { 2, 0 }, { 1, 0 } }))
        << "the band itself and rows past the end pick nothing";

    picker->selectRow(4, 0, false);
    EXPECT_EQ(rows.picked.size(), 2u) << "selecting in code tells nobody";
    // Row 4 no longer exists among 3 rows, so the selection falls to the last, 2. The wheel that
    // had no rows goes from -1 to 0.
    rows.counts = { 3, 2 };
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
}

TEST(DatePickerTest, PickedDatesStayInRangeAndOnTheInterval)
{
    auto picker = make<DatePicker>();
    picker->setDatePickerMode(DatePicker::Mode::Time);
    Date start = utc(2026, 3, 1, 10, 0);
    picker->setMinimumDate(start);
    picker->setMaximumDate(Date(start.timeIntervalSinceReferenceDate() + 3600));
    picker->setMinuteInterval(15);
    picker->setMinuteInterval(7);
    EXPECT_EQ(picker->minuteInterval(), 15) << "7 does not divide an hour";
    int changes = 0;
    picker->addTarget([&](Control&) { ++changes; }, ControlEvent::ValueChanged);

    picker->setDate(Date(start.timeIntervalSinceReferenceDate() - 60));
    EXPECT_EQ(picker->date(), start);
    EXPECT_EQ(changes, 0);
    // 10:29 goes down to 10:15, although 10:30 is nearer: picked times are cut to the interval,
    // not rounded.
    picker->pickDate(Date(start.timeIntervalSinceReferenceDate() + 29 * 60));
    EXPECT_EQ(picker->date(), Date(start.timeIntervalSinceReferenceDate() + 15 * 60));
    picker->pickDate(Date(start.timeIntervalSinceReferenceDate() + 5 * 3600));
    EXPECT_EQ(picker->date(), Date(start.timeIntervalSinceReferenceDate() + 3600));
    EXPECT_EQ(changes, 2);

    picker->setDatePickerMode(DatePicker::Mode::CountDownTimer);
    // 5430 s is 90.5 minutes; cut to a multiple of 15 it is 90 minutes, or 5400 s.
    picker->setCountDownDuration(5430);
    EXPECT_EQ(picker->countDownDuration(), 5400);
    EXPECT_EQ(picker->displayedText(), String("1 hours 30 min"));
}
