/*
 * Tests the editor for the end of a repeating schedule, which can be a number of times, a date or
 * both. Each test opens the editor on one shared schedule, works its controls or leaves them
 * alone, and then reads the controls, the schedule or the changed flags collected by the delegate.
 * The controls are set from code, so each such change is followed by sending the matching control
 * event for the editor to react to.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPScheduleEditor_EndRepeat.h"
#include "model/KPSchedule.h"
#include "support/VirtualClock.h"
#include "ui/DatePicker.h"
#include "ui/NavigationController.h"
#include "ui/Stepper.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

namespace {

class EndRepeatEditor : public ViewerTest, public KPScheduleEditorEndRepeatDelegate {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_TRUE(root().presentViewController(m_navigation, false));
        drain();
    }

    void scheduleEndRepeatEditorFinished(KPScheduleEditor_EndRepeat&, bool changed) override { reports.push_back(changed); }

    // The schedule gets its values before the editor is created, so the editor starts from them. A
    // count of 0 or -1 and an empty date mean that this kind of end is off.
    RefPtr<KPScheduleEditor_EndRepeat> open(int32_t count, std::optional<Date> end)
    {
        m_schedule->setEndAfterNTimes(count);
        m_schedule->setEndAfterDate(end);
        auto editor = KPScheduleEditor_EndRepeat::newInstance();
        editor->setSchedule(m_schedule);
        editor->setScheduleEndRepeatEditorDelegate(this);
        m_navigation->pushViewController(editor, false);
        drain();
        return editor;
    }

    void back()
    {
        m_navigation->popViewController(false);
        drain();
    }

    // Members are initialised in this order, so the clock is fixed before the schedule and the
    // controllers are made. The end date used below, 24 December 2026, lies after it.
    OrvexTest::VirtualClock m_clock { OrvexTest::utc(2026, 5, 1, 12) };
    RefPtr<KPSchedule> m_schedule { make<KPSchedule>() };
    // The plain controller at the bottom gives the pop in back() something to return to.
    RefPtr<NavigationController> m_navigation { NavigationController::create(make<ViewController>()) };
    std::vector<bool> reports;
};

} // namespace

// The 1 shown while the switch is off is a ready default: turning the switch on without typing
// stores it, for 0 as well as for -1.
TEST_F(EndRepeatEditor, NoCountOpensSwitchedOffWithOneAndStoresOneWhenTurnedOn)
{
    for (int32_t count : { 0, -1 }) {
        auto editor = open(count, std::nullopt);
        EXPECT_FALSE(editor->chkEndAfterNTimes().isOn()) << count;
        EXPECT_EQ(editor->edtEndAfterNTimes().text(), String("1")) << count;
        EXPECT_FALSE(editor->edtEndAfterNTimes().isEnabled()) << count;
        EXPECT_FALSE(editor->stpEndAfterNTimes().isEnabled()) << count;
        editor->chkEndAfterNTimes().setOn(true);
        editor->chkEndAfterNTimes().sendActionsForControlEvents(ControlEvent::ValueChanged);
        EXPECT_TRUE(editor->edtEndAfterNTimes().isEnabled());
        back();
        EXPECT_EQ(m_schedule->endAfterNTimes(), 1) << count;
    }
    EXPECT_EQ(reports, (std::vector<bool> { true, true }));
}

// The old count of 3 does not survive unusable text. A leading plus sign is enough to make the
// text unusable, and the stored 0 then reads as no count.
TEST_F(EndRepeatEditor, TextThatIsNoWholeNumberStoresZero)
{
    for (const char* typed : { "abc", "+5" }) {
        auto editor = open(3, std::nullopt);
        EXPECT_TRUE(editor->chkEndAfterNTimes().isOn());
        EXPECT_EQ(editor->edtEndAfterNTimes().text(), String("3"));
        editor->edtEndAfterNTimes().setText(typed);
        editor->edtEndAfterNTimes().sendActionsForControlEvents(ControlEvent::EditingChanged);
        back();
        EXPECT_EQ(m_schedule->endAfterNTimes(), 0) << typed;
    }
    // The next opening shows 0 as switched off.
    auto editor = open(m_schedule->endAfterNTimes(), std::nullopt);
    EXPECT_FALSE(editor->chkEndAfterNTimes().isOn());
}

TEST_F(EndRepeatEditor, StepperAndFieldFollowEachOther)
{
    auto editor = open(4, std::nullopt);
    editor->stpEndAfterNTimes().setValue(6);
    editor->stpEndAfterNTimes().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(editor->edtEndAfterNTimes().text(), String("6"));
    editor->edtEndAfterNTimes().setText("9");
    editor->edtEndAfterNTimes().sendActionsForControlEvents(ControlEvent::EditingChanged);
    EXPECT_EQ(editor->stpEndAfterNTimes().value(), 9);
}

TEST_F(EndRepeatEditor, EndDateSwitchSizesItsRowAndBackRemovesTheDate)
{
    Date end = OrvexTest::utc(2026, 12, 24);
    auto editor = open(-1, end);
    EXPECT_TRUE(editor->chkEndDate().isOn());
    EXPECT_EQ(editor->pckEndDate().date(), end);
    EXPECT_FALSE(editor->pckEndDate().isHidden());
    // The row is 212 high while the picker is visible and shrinks to 44 once the switch hides it.
    EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), { 0, 1 }), 212);
    editor->chkEndDate().setOn(false);
    editor->chkEndDate().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_TRUE(editor->pckEndDate().isHidden());
    EXPECT_EQ(editor->heightForRowAtIndexPath(editor->tableView(), { 0, 1 }), 44);
    back();
    EXPECT_FALSE(m_schedule->endAfterDate().has_value());
    EXPECT_EQ(reports, (std::vector<bool> { true }));
}

// Each way of leaving adds one flag, which depends on the values and not on the button used:
// untouched gives false, saving 5 changed to 8 gives true, and saving an unchanged 8 gives false.
TEST_F(EndRepeatEditor, LeavingUntouchedReportsNoAndSaveWithChangesReportsYes)
{
    Date end = OrvexTest::utc(2026, 12, 24);
    open(5, end);
    back();
    EXPECT_EQ(m_schedule->endAfterNTimes(), 5);
    EXPECT_EQ(m_schedule->endAfterDate(), end);

    // Save writes back and closes; the report says the end repeat changed.
    auto editor = open(5, end);
    editor->edtEndAfterNTimes().setText("8");
    editor->edtEndAfterNTimes().sendActionsForControlEvents(ControlEvent::EditingChanged);
    editor->doSave();
    later(0.6);
    EXPECT_EQ(m_navigation->topViewController(), m_navigation->viewControllers().front());
    EXPECT_EQ(m_schedule->endAfterNTimes(), 8);

    // Save without changes reports no change.
    editor = open(8, end);
    editor->doSave();
    later(0.6);
    EXPECT_EQ(reports, (std::vector<bool> { false, true, false }));
}
