/*
 * Declares a table-view form that is also the data source and delegate for its own table, picker
 * and calendar, so their callbacks arrive on one object and share its state. The holder comes in
 * through setScheduleHolder, a working schedule sits between it and the controls, and the result
 * goes out through KPScheduleEditorDelegate. The end conditions are edited on a second screen,
 * KPScheduleEditor_EndRepeat, which answers through scheduleEndRepeatEditorFinished. The holder
 * and the delegate are plain pointers, each with a RefPtr beside it for ownership.
 */
#pragma once

#include "viewers/KPCloseReport.h"
#include "viewers/KPScheduleEditorDelegate.h"
#include "viewers/KPScheduleEditorEndRepeatDelegate.h"
#include "forms/KPTableViewEditor.h"
#include "time/DateFormatter.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include "ui/PickerView.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <map>

class KPLayoutTableViewCell;
class KPSchedule;
class KPScheduleHolder;
namespace Orvex {
// Used below only as references and RefPtr targets, so naming them is enough. The picker's header
// is included instead, because its data source and delegate are base classes here.
class CollectionView;
class DatePicker;
class Label;
class Switch;
}

// Edits the schedule of any holder ("scheduleEditor"): whether it repeats, how often, its date or time of
// day, the week or month days, and (through the end-repeat editor) when it stops. It works on a copy and
// writes it back when saved or left with changes; the owner hears once per close.
class KPScheduleEditor final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public Orvex::PickerViewDataSource
    , public Orvex::PickerViewDelegate
    , public Orvex::CollectionViewDataSource
    , public Orvex::CollectionViewDelegate
    , public KPScheduleEditorEndRepeatDelegate {
    ORVEX_OBJECT(KPScheduleEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "scheduleEditor";
    static Orvex::RefPtr<KPScheduleEditor> newInstance();
    // The yearly date's pattern: the locale's month, day and time without the year.
    static Orvex::String yearlyDateFormat(const Orvex::String& localeIdentifier = Orvex::String());

    KPScheduleEditor();
    // Declared here and defined out of line, since releasing the RefPtr members generally needs
    // the full types that this header only names.
    ~KPScheduleEditor() override;

    KPScheduleHolder* scheduleHolder() const { return m_holder; }
    // Kept alive while edited when it is an object.
    void setScheduleHolder(KPScheduleHolder*);
    KPScheduleEditorDelegate* scheduleEditorDelegate() const { return m_delegate; }
    void setScheduleEditorDelegate(KPScheduleEditorDelegate*);
    bool frequencyPickerVisible() const { return m_frequencyPickerVisible; }
    void setFrequencyPickerVisible(bool);
    bool timePickerVisible() const { return m_timePickerVisible; }
    void setTimePickerVisible(bool);
    // Gives the working copy, so changes made through it do not reach the holder until the editor
    // writes back. The result refers to the member itself; copy the RefPtr to hold on to this
    // schedule if the member is later replaced.
    const Orvex::RefPtr<KPSchedule>& schedule() const { return m_schedule; }

    // The control accessors return references into RefPtr members that start out null, so they
    // depend on the controls having been built first.
    Orvex::Switch& chkRepeats();
    Orvex::Label& lblFrequency();
    Orvex::Label& lblDate();
    Orvex::Label& lblDateValue();
    Orvex::Label& lblEndRepeatValue();
    Orvex::PickerView& pckFrequency();
    Orvex::DatePicker& pckDate();
    Orvex::CollectionView& calendarView();

    void repeatsChanged();
    void timeChanged();
    void setFrequency(int32_t);
    void setDate(std::optional<Orvex::Date>);
    void setCalendarVisible(bool);
    void updateCalendarView();
    bool calendarShouldbeVisible() const;
    Orvex::String endRepeatAsText();
    void doSave();
    void showHelp();
    // The end-repeat editor pushed for the working schedule.
    void openEndRepeat();

    void toForm() override;
    void fromForm() override;
    void close() override;
    // Called from the end-repeat screen's viewDidDisappear, also with `changed` false when nothing
    // was edited. Any edits left on that form have been written to its schedule before this call.
    void scheduleEndRepeatEditorFinished(KPScheduleEditor_EndRepeat&, bool changed) override;

    size_t numberOfSections(Orvex::TableView&) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

    // One component, so the `component` argument of the other picker callbacks can only be 0.
    size_t numberOfComponentsInPickerView(Orvex::PickerView&) override { return 1; }
    size_t numberOfRowsInComponent(Orvex::PickerView&, size_t) override;
    Orvex::String titleForRow(Orvex::PickerView&, size_t row, size_t component) override;
    void didSelectRow(Orvex::PickerView&, size_t row, size_t component) override;

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override;
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    void didSelectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    void didDeselectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void makeControls();
    void updateDateRow();
    void finish(bool success);
    int32_t frequency() const;

    // Plain pointer, because a holder need not be an Orvex object. It must change together with
    // m_holderKeeper.
    KPScheduleHolder* m_holder { nullptr };
    // Strong reference that backs m_holder. For a holder that is not an object it has nothing to
    // hold, and the caller must then keep that holder alive.
    Orvex::RefPtr<Orvex::Object> m_holderKeeper;
    KPScheduleEditorDelegate* m_delegate { nullptr };
    // The same pairing for m_delegate: the plain pointer is for calling, this reference is for
    // lifetime.
    Orvex::RefPtr<Orvex::Object> m_delegateKeeper;
    Orvex::RefPtr<KPSchedule> m_schedule;
    Orvex::DateFormatter m_formatter;
    bool m_formDue { true };
    // The three visibility flags start false, so a new editor begins with its calendar and both
    // pickers marked as not shown.
    bool m_calendarVisible { false };
    bool m_frequencyPickerVisible { false };
    bool m_timePickerVisible { false };
    KPCloseReport m_closeReport;
    Orvex::RefPtr<Orvex::Switch> m_repeats;
    Orvex::RefPtr<Orvex::Label> m_endRepeatValue;
    Orvex::RefPtr<Orvex::Label> m_frequencyLabel;
    Orvex::RefPtr<Orvex::PickerView> m_frequencyPicker;
    Orvex::RefPtr<Orvex::Label> m_dateLabel;
    Orvex::RefPtr<Orvex::Label> m_dateValue;
    Orvex::RefPtr<Orvex::DatePicker> m_datePicker;
    Orvex::RefPtr<Orvex::CollectionView> m_calendar;
    // Strong references under a pair of indexes: a cell stored here stays alive, with the controls
    // inside it, until its entry is removed or the editor goes away.
    std::map<std::pair<size_t, size_t>, Orvex::RefPtr<Orvex::TableViewCell>> m_cells;
};
