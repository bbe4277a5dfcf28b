#pragma once

#include "forms/KPTableViewEditor.h"
#include "viewers/KPStrongDelegate.h"
#include "model/KPScheduleHolder.h"
#include "reminders/KPCalendarEditorDelegate.h"
#include "reminders/KPCalendarEditor_LocationDelegate.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegate.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPScheduleEditorDelegate.h"

class KPActionIcon;
class KPActionIconView;
class KPCalendar;
class KPLayoutTableViewCell;
class KPLocation;
namespace Orvex {
class BarButtonItem;
class CollectionView;
class Color;
class TextField;
}

// The form in which a reminder list or a template is made or changed ("calendarEditor"): its title,
// one of twelve colours, a glyph icon, and for a template the schedule and the place on which a list
// is made from it. It writes the calendar only on Save and never stores it: the delegate saves it. The
// sheet can be swiped away only while nothing changed.
class KPCalendarEditor final : public KPTableViewEditor
    , public KPScheduleHolder
    , public KPScheduleEditorDelegate
    , public KPCalendarEditor_LocationDelegate
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public Orvex::CollectionViewDataSource
    , public Orvex::CollectionViewDelegate {
    ORVEX_OBJECT(KPCalendarEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "calendarEditor";
    static Orvex::RefPtr<KPCalendarEditor> newInstance();
    static constexpr int64_t titleTag = 1;
    // The colour table, in grid order.
    static const std::vector<Orvex::RefPtr<Orvex::Color>>& colors();

    KPCalendarEditor();
    ~KPCalendarEditor() override;

    const Orvex::RefPtr<KPCalendar>& calendar() const { return m_calendar; }
    // Fills the form anew (at once when the screen has appeared, else before it does).
    void setCalendar(Orvex::RefPtr<KPCalendar>);
    // An object delegate is kept until the editor goes, so that one made for the editor alone reports.
    KPCalendarEditorDelegate* calendarEditorDelegate() const { return m_delegate.get(); }
    void setCalendarEditorDelegate(KPCalendarEditorDelegate* delegate) { m_delegate.set(delegate); }

    // The form's current values.
    Orvex::RefPtr<Orvex::Color> calendarColor() const;
    void setCalendarColor(Orvex::RefPtr<Orvex::Color>);
    Orvex::String calendarIconName() const;
    void setCalendarIconName(const Orvex::String&);
    Orvex::String calendarTitle() const;
    void setCalendarTitle(const Orvex::String&);
    const Orvex::RefPtr<KPLocation>& location() const { return m_location; }

    Orvex::RefPtr<KPSchedule> schedule() const override;
    void setSchedule(Orvex::RefPtr<KPSchedule>) override;

    Orvex::TextField& edtTitle() { return *m_edtTitle; }
    KPActionIconView& actionIconView() { return *m_actionIconView; }
    Orvex::CollectionView& colorsView() { return *m_colorsView; }
    Orvex::CollectionView& iconsView() { return *m_iconsView; }
    Orvex::BarButtonItem& btnSave() { return *m_btnSave; }
    Orvex::BarButtonItem& btnCancel() { return *m_btnCancel; }
    const std::vector<Orvex::RefPtr<KPActionIcon>>& icons() const { return m_icons; }

    void setDirty(bool) override;
    // Whether the sheet may be swiped away: only while the form is unchanged (it then reports nothing).
    bool presentationControllerShouldDismiss() const { return !dirty(); }

    void toForm() override;
    void doSave();
    void doCancel();
    void titleChanged();
    // The texts of the schedule and location rows.
    Orvex::String scheduleDetailText() const;
    Orvex::String locationTitleText() const;
    Orvex::String locationDetailText() const;
    // Opens the schedule or trigger location editor, as their rows do.
    void editSchedule();
    void editLocation();

    void scheduleEditorFinished(KPScheduleEditor&, bool success) override;
    void actionEditorLocationFinished(KPCalendarEditor_Location&, bool finished) override;

    bool shouldReturn(Orvex::TextField&) override;
    void didBeginEditing(Orvex::TextField&) override;
    void didEndEditing(Orvex::TextField&) override;

    size_t numberOfSections(Orvex::TableView&) override { return 3; }
    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override { return section == 0 ? 3 : 1; }
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t section) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

    size_t numberOfItemsInSection(Orvex::CollectionView&, size_t) override;
    Orvex::RefPtr<Orvex::CollectionViewCell> cellForItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;
    void didSelectItemAtIndexPath(Orvex::CollectionView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    void updateCalendarIcon();
    void updateSaveButton();
    void finish(bool saved);
    void reloadRow(size_t row);

    Orvex::RefPtr<KPCalendar> m_calendar;
    KPStrongDelegate<KPCalendarEditorDelegate> m_delegate;
    Orvex::RefPtr<Orvex::Color> m_calendarColor;
    Orvex::RefPtr<KPLocation> m_location;
    Orvex::RefPtr<KPSchedule> m_schedule;
    std::vector<Orvex::RefPtr<KPActionIcon>> m_icons;
    bool m_needToForm { false };
    bool m_appeared { false };

    Orvex::RefPtr<Orvex::TextField> m_edtTitle;
    Orvex::RefPtr<KPActionIconView> m_actionIconView;
    Orvex::RefPtr<Orvex::CollectionView> m_colorsView;
    Orvex::RefPtr<Orvex::CollectionView> m_iconsView;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnSave;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnCancel;
    std::vector<Orvex::RefPtr<Orvex::TableViewCell>> m_rows;
};
