/*
 * Edits the two limits that can end a repeating schedule, a number of times and an end date, each
 * with its own switch, so both can be on together. Loading the view builds the controls, and each
 * appearance fills them from m_schedule. The change handlers keep paired controls in step and mark
 * the form dirty. When the view disappears, a form that is still dirty is written back and the
 * delegate is told whether anything changed, including changes saved earlier.
 */
#include "viewers/KPScheduleEditor_EndRepeat.h"

#include "viewers/KPViewerScreens.h"
#include "engine/KPUtilityStoryboard.h"
#include "model/KPSchedule.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "services/KPScreenCalls.h"
#include "viewers/KPLayoutTableViewCell.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/SystemColors.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Stepper.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScheduleEditor_EndRepeat)

namespace {

// The whole number of a typed count: a text that is not exactly a 32-bit decimal integer counts as 0.
int32_t endRepeatCount(const String& text)
{
    return NSStringExtended::parseInt(text).intValue();
}

} // namespace

RefPtr<KPScheduleEditor_EndRepeat> KPScheduleEditor_EndRepeat::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPScheduleEditor_EndRepeat>();
}

KPScheduleEditor_EndRepeat::KPScheduleEditor_EndRepeat()
{
    setTitle("End Repeat");
}

KPScheduleEditor_EndRepeat::~KPScheduleEditor_EndRepeat() = default;

void KPScheduleEditor_EndRepeat::makeControls()
{
    m_countSwitch = make<Switch>();
    m_countSwitch->setAccessibilityIdentifier("chkEndAfterNTimes");
    m_countSwitch->addTarget(KPScreenCalls::controlAction(*this, &KPScheduleEditor_EndRepeat::endAfterNTimesChanged), ControlEvent::ValueChanged);
    m_countField = make<TextField>();
    m_countField->setAccessibilityIdentifier("edtEndAfterNTimes");
    m_countField->setKeyboardType(4);
    m_countField->setTextAlignment(TextAlignment::Right);
    m_countField->addTarget(KPScreenCalls::controlAction(*this, &KPScheduleEditor_EndRepeat::timesEditorChanged), ControlEvent::EditingChanged);
    m_countStepper = make<Stepper>();
    m_countStepper->setAccessibilityIdentifier("stpEndAfterNTimes");
    // The stepper only helps to enter the number: fromForm reads the text field, so both handlers
    // must keep the two showing the same count.
    m_countStepper->setMinimumValue(1);
    m_countStepper->setMaximumValue(999);
    m_countStepper->setValue(1);
    m_countStepper->addTarget(KPScreenCalls::controlAction(*this, &KPScheduleEditor_EndRepeat::timesStepperChanged), ControlEvent::ValueChanged);
    m_timesLabel = make<Label>();
    m_timesLabel->setText("times");
    m_dateSwitch = make<Switch>();
    m_dateSwitch->setAccessibilityIdentifier("chkEndDate");
    m_dateSwitch->addTarget(KPScreenCalls::controlAction(*this, &KPScheduleEditor_EndRepeat::endDateChanged), ControlEvent::ValueChanged);
    m_datePicker = make<DatePicker>();
    m_datePicker->setAccessibilityIdentifier("pckEndDate");
    m_datePicker->setDatePickerMode(DatePicker::Mode::Date);
    m_datePicker->addTarget(KPScreenCalls::controlAction(*this, &KPScheduleEditor_EndRepeat::endDateChanged), ControlEvent::ValueChanged);
}

Switch& KPScheduleEditor_EndRepeat::chkEndAfterNTimes()
{
    // Asking for the view loads it if needed, which runs viewDidLoad and makeControls. Without
    // this the member could still be null when dereferenced; the other accessors rely on the same
    // step.
    view();
    return *m_countSwitch;
}

TextField& KPScheduleEditor_EndRepeat::edtEndAfterNTimes()
{
    view();
    return *m_countField;
}

Stepper& KPScheduleEditor_EndRepeat::stpEndAfterNTimes()
{
    view();
    return *m_countStepper;
}

Label& KPScheduleEditor_EndRepeat::lblTimes()
{
    view();
    return *m_timesLabel;
}

Switch& KPScheduleEditor_EndRepeat::chkEndDate()
{
    view();
    return *m_dateSwitch;
}

DatePicker& KPScheduleEditor_EndRepeat::pckEndDate()
{
    view();
    return *m_datePicker;
}

void KPScheduleEditor_EndRepeat::viewDidLoad()
{
    // Must come before the table gets its data source, as the cell and height callbacks
    // dereference these controls.
    makeControls();
    KPTableViewEditor::viewDidLoad();
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    // Goes to doSave, not straight to save(), so that the saved change is remembered for the
    // delegate.
    auto save = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPScheduleEditor_EndRepeat::doSave));
    save->setAccessibilityIdentifier("save");
    navigationItem().setRightBarButtonItem(save);
}

void KPScheduleEditor_EndRepeat::viewWillAppear(bool animated)
{
    KPTableViewEditor::viewWillAppear(animated);
    // Refilling on each appearance loses no edits, because viewDidDisappear has already written a
    // dirty form to the schedule.
    toForm();
}

void KPScheduleEditor_EndRepeat::updateCountControls()
{
    bool on = m_countSwitch->isOn();
    m_countField->setEnabled(on);
    m_countStepper->setEnabled(on);
    m_timesLabel->setAlpha(on ? 1 : 0.4);
}

void KPScheduleEditor_EndRepeat::toForm()
{
    view();
    // With no schedule the count is 0, which shows as switched off, just like a stored -1.
    int32_t count = m_schedule ? m_schedule->endAfterNTimes() : 0;
    m_countSwitch->setOn(count > 0);
    if (count > 0) {
        m_countField->setText(String::number(static_cast<int64_t>(count)));
        m_countStepper->setValue(count);
    } else {
        // A starting value: turning the switch on without typing gives a count of 1.
        m_countField->setText("1");
    }
    updateCountControls();
    std::optional<Date> end = m_schedule ? m_schedule->endAfterDate() : std::nullopt;
    m_dateSwitch->setOn(end.has_value());
    // Without an end date the hidden picker is set to the current time, so switching the limit on
    // starts from today.
    m_datePicker->setDate(end ? *end : Clock::now());
    m_datePicker->setHidden(!end);
    if (isViewLoaded())
        tableView().reloadData();
    // The controls now match the schedule, so viewDidDisappear writes nothing unless the user
    // edits something.
    setDirty(false);
}

void KPScheduleEditor_EndRepeat::fromForm()
{
    if (m_schedule) {
        // A switch that is off clears the stored date, whatever the picker still holds.
        m_schedule->setEndAfterDate(m_dateSwitch->isOn() ? std::optional<Date>(m_datePicker->date()) : std::nullopt);
        // -1 stands for no count limit. toForm shows the switch on only above 0, so a 0 from
        // unreadable text also comes back as off.
        m_schedule->setEndAfterNTimes(m_countSwitch->isOn() ? endRepeatCount(m_countField->text()) : -1);
    }
    setDirty(false);
}

void KPScheduleEditor_EndRepeat::endAfterNTimesChanged()
{
    updateCountControls();
    setDirty(true);
}

void KPScheduleEditor_EndRepeat::timesEditorChanged()
{
    // Typing 12 moves the stepper to 12, so its next press continues from the typed number.
    m_countStepper->setValue(endRepeatCount(m_countField->text()));
    setDirty(true);
}

void KPScheduleEditor_EndRepeat::timesStepperChanged()
{
    // The cast drops the fraction part, so a stepper value of 3.0 is shown as "3".
    m_countField->setText(String::number(static_cast<int64_t>(m_countStepper->value())));
    setDirty(true);
}

// Handles both the date switch and the picker. The reload is needed because the row's height
// depends on the switch.
void KPScheduleEditor_EndRepeat::endDateChanged()
{
    m_datePicker->setHidden(!m_dateSwitch->isOn());
    setDirty(true);
    tableView().reloadData();
}

void KPScheduleEditor_EndRepeat::doSave()
{
    // Noted before save(), because writing the form clears the dirty flag and viewDidDisappear
    // could no longer see that there had been a change.
    if (dirty())
        m_savedChanges = true;
    save();
}

void KPScheduleEditor_EndRepeat::close()
{
    // Writes nothing here: edits left on the form are stored in viewDidDisappear, so leaving
    // without Save keeps them too.
    KPViewerScreens::close(*this, {});
}

void KPScheduleEditor_EndRepeat::viewDidDisappear(bool animated)
{
    KPTableViewEditor::viewDidDisappear(animated);
    // Read before fromForm, which resets the flag. After edit, Save and leave, dirty() is false
    // here but m_savedChanges is true, so the delegate still gets true.
    bool changed = dirty();
    if (changed)
        fromForm();
    changed = changed || m_savedChanges;
    // Reset so that a later showing of the same editor reports only its own changes.
    m_savedChanges = false;
    if (m_delegate)
        m_delegate->scheduleEndRepeatEditorFinished(*this, changed);
}

RefPtr<TableViewCell> KPScheduleEditor_EndRepeat::cellForRowAtIndexPath(TableView&, IndexPath path)
{
    RefPtr<Color> textColor = SystemColors::label(Appearance::currentInterfaceStyle());
    if (path.row == 0) {
        // Each cell is built once and kept, since it hosts the editor's single set of controls.
        if (!m_countCell) {
            m_countCell = make<KPLayoutTableViewCell>("endAfterNTimes", [](KPLayoutTableViewCell& cell, Size size) {
                auto& views = cell.contentView().subviews();
                // The label, then the switch, the field, the stepper and "times", from the right.
                cell.textLabel().setFrame({ { 16, 0 }, { 100, 44 } });
                // At width 375 the field spans 88 to 142, the stepper 148 to 242, "times" 248 to
                // 302 and the switch 308 to 359: gaps of 6 and a right margin of 16.
                views[1]->setFrame({ { size.width - 67, 6.5 }, { 51, 31 } });
                views[4]->setFrame({ { size.width - 127, 7 }, { 54, 30 } });
                views[3]->setFrame({ { size.width - 227, 7.5 }, { 94, 29 } });
                views[2]->setFrame({ { size.width - 287, 7 }, { 54, 30 } });
            });
            m_countCell->textLabel().setText("End After");
            // The order of adding gives the indexes 1 to 4 used by the layout above, after the
            // text label at 0. A control inserted in between would shift the frames.
            for (auto view : std::initializer_list<RefPtr<View>> { m_countSwitch, m_countField, m_countStepper, m_timesLabel })
                m_countCell->contentView().addSubview(view);
        }
        // Set on every request rather than at creation, so a reload picks up a changed interface
        // style.
        m_countCell->textLabel().setTextColor(textColor);
        m_timesLabel->setTextColor(textColor);
        return m_countCell;
    }
    if (!m_dateCell) {
        m_dateCell = make<KPLayoutTableViewCell>("endDate", [](KPLayoutTableViewCell& cell, Size size) {
            auto& views = cell.contentView().subviews();
            cell.textLabel().setFrame({ { 16, 0 }, { 160, 44 } });
            views[1]->setFrame({ { size.width - 67, 6.5 }, { 51, 31 } });
            // The picker fills 44 to 206, below the label and switch, and fits only in the row's
            // tall form.
            views[2]->setFrame({ { 16, 44 }, { size.width - 32, 162 } });
        });
        m_dateCell->textLabel().setText("End Date");
        m_dateCell->contentView().addSubview(m_dateSwitch);
        m_dateCell->contentView().addSubview(m_datePicker);
    }
    m_dateCell->textLabel().setTextColor(textColor);
    return m_dateCell;
}

// The date row takes 212 with its switch on: 44 for the top line, 162 for the picker and 6 to
// spare. With the switch off the picker is hidden and 44 is enough.
std::optional<double> KPScheduleEditor_EndRepeat::heightForRowAtIndexPath(TableView&, IndexPath path)
{
    // Every row answers, so that the table asks for each row's height.
    if (path.section == 0 && path.row == 1)
        return m_dateSwitch->isOn() ? 212 : 44;
    return 44;
}
