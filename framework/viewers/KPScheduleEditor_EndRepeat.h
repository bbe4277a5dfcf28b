#pragma once

#include "viewers/KPScheduleEditorEndRepeatDelegate.h"
#include "forms/KPTableViewEditor.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

class KPLayoutTableViewCell;
class KPSchedule;
namespace Orvex {
class DatePicker;
class Label;
class Stepper;
class Switch;
}

// When a repeating schedule stops: after a number of runs, at a date, both or never. It edits the
// schedule editor's working copy in place and tells it, when it leaves, whether anything changed.
class KPScheduleEditor_EndRepeat final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPScheduleEditor_EndRepeat, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "scheduleEditorEndRepeat";
    static Orvex::RefPtr<KPScheduleEditor_EndRepeat> newInstance();

    KPScheduleEditor_EndRepeat();
    ~KPScheduleEditor_EndRepeat() override;

    Orvex::RefPtr<KPSchedule> schedule() const { return m_schedule; }
    void setSchedule(Orvex::RefPtr<KPSchedule> schedule) { m_schedule = std::move(schedule); }
    // Not owned: the schedule editor outlives this screen.
    KPScheduleEditorEndRepeatDelegate* scheduleEndRepeatEditorDelegate() const { return m_delegate; }
    void setScheduleEndRepeatEditorDelegate(KPScheduleEditorEndRepeatDelegate* delegate) { m_delegate = delegate; }

    Orvex::Switch& chkEndAfterNTimes();
    Orvex::TextField& edtEndAfterNTimes();
    Orvex::Stepper& stpEndAfterNTimes();
    Orvex::Label& lblTimes();
    Orvex::Switch& chkEndDate();
    Orvex::DatePicker& pckEndDate();

    void endAfterNTimesChanged();
    void timesEditorChanged();
    void timesStepperChanged();
    void endDateChanged();
    void doSave();

    void toForm() override;
    void fromForm() override;
    void close() override;

    size_t numberOfSections(Orvex::TableView&) override { return 1; }
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return 2; }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { return std::nullopt; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void makeControls();
    void updateCountControls();

    Orvex::RefPtr<KPSchedule> m_schedule;
    KPScheduleEditorEndRepeatDelegate* m_delegate { nullptr };
    Orvex::RefPtr<Orvex::Switch> m_countSwitch;
    Orvex::RefPtr<Orvex::TextField> m_countField;
    Orvex::RefPtr<Orvex::Stepper> m_countStepper;
    Orvex::RefPtr<Orvex::Label> m_timesLabel;
    Orvex::RefPtr<Orvex::Switch> m_dateSwitch;
    Orvex::RefPtr<Orvex::DatePicker> m_datePicker;
    Orvex::RefPtr<KPLayoutTableViewCell> m_countCell;
    Orvex::RefPtr<KPLayoutTableViewCell> m_dateCell;
    // A Save wrote changes back (and cleared the changed flag): the report on leaving says so.
    bool m_savedChanges { false };
};
