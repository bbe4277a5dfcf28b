#pragma once

#include "reminders/KPReminder.h"
#include "runtime/WeakPtr.h"
#include "text/StyleBook.h"
#include "ui/TableViewCell.h"
#include "ui/TextViewDelegate.h"
#include <optional>

namespace Orvex {
class Button;
class Label;
class TapGestureRecognizer;
class TextView;
class TimeZone;
}

class KPActionIcon;
class KPReminderCellDetailBand;
class KPReminderCellDetails;
class KPReminderCellTagsView;
class KPReminderCompletionView;
class KPReminderGlanceView;
class KPReminderSelectionView;
class KPRemindersViewController;

// A row of the reminders list screen: the reminder's title, edited in place, after a completion control
// that also shows the reminder's action icon, and under it the detail lines the reminder needs (due date,
// location alarm, tags, notes, glance), made when first needed and dropped when empty. With no reminder,
// or a new one, the row is where a new reminder is typed. The row saves through its host screen: Return
// in a new reminder saves it and keeps typing in the row; the end of editing saves what was typed.
// Main thread only.
class KPReminderCell final : public Orvex::TableViewCell
    , public Orvex::TextViewDelegate {
    ORVEX_OBJECT(KPReminderCell, Orvex::TableViewCell)
public:
    // What the table is doing with the row ("willTransitionToState").
    enum StateMask : uint8_t { StateDefault = 0, StateShowingEditControl = 1, StateShowingDeleteConfirmation = 2 };

    KPReminderCell();
    ~KPReminderCell() override;
    static constexpr const char* reuseIdentifier = "reminderCell";

    Orvex::RefPtr<KPRemindersViewController> host() const { return m_host.strongRef(); }
    void setHost(KPRemindersViewController*);
    const Orvex::RefPtr<KPReminder>& reminder() const { return m_reminder; }
    void setReminder(Orvex::RefPtr<KPReminder>);
    // When NO, the next loss and regain of the title's focus neither saves nor starts an entry.
    bool commitChanges() const { return m_commitChanges; }
    void setCommitChanges(bool commit) { m_commitChanges = commit; }
    bool showEditor() const { return m_showEditor; }
    void setShowEditor(bool show) { m_showEditor = show; }
    bool editingInProgress() const { return m_editingInProgress; }

    Orvex::String title() const;
    void setTitle(const Orvex::String&);
    bool completed() const;
    void setCompleted(bool);
    Orvex::RefPtr<KPActionIcon> actionIcon() const;
    void setActionIcon(Orvex::RefPtr<KPActionIcon>);
    bool checked() const;
    void setChecked(bool);
    // The section of the row in the host's table; 0 when the row is not shown.
    size_t section() const;

    Orvex::TextView& edtTitle() const { return *m_edtTitle; }
    KPReminderCompletionView& completionView() const { return *m_completionView; }
    Orvex::Label& lblPriority() const { return *m_lblPriority; }
    Orvex::Button& btnInfo() const { return *m_btnInfo; }
    KPReminderSelectionView& reminderSelectionView() const { return *m_reminderSelectionView; }
    double titleLeft() const { return m_titleLeft; }
    // The detail lines shown now; null when the reminder needs none of the kind.
    KPReminderCellDetailBand* bandDates() const { return m_bandDates.get(); }
    KPReminderCellDetailBand* bandLocationAlarm() const { return m_bandLocationAlarm.get(); }
    KPReminderCellTagsView* bandTags() const { return m_bandTags.get(); }
    Orvex::Label* lblNotes() const { return m_lblNotes.get(); }
    KPReminderGlanceView* glanceView() const { return m_glanceView.get(); }
    // The title and the detail lines, top to bottom.
    KPReminderCellDetails& stkContent() const { return *m_stkContent; }

    void updateNotes();
    void updateDates();
    void updateLocationAlarm();
    void updateTags();
    void updateGlanceView();
    void updateStatus();
    bool shouldShowDate() const;
    bool shouldShowTime() const;

    // Taps of the completion control, the title and the selection box.
    void toggleCompletedReminder();
    void toggleCompletedReminder(bool skipAction);
    void toggleSelectedReminder();
    // Gives the title the focus; in edit mode it ticks or unticks the row instead.
    void startEditing();
    // Ends the edit: the title gives up the focus (which saves); a paused edit is ended at once.
    void stopEditing();

    // Applies the edit mode for the table's state; a state that only shows the delete confirmation
    // changes nothing.
    void willTransitionToState(uint8_t state);
    bool isInEditMode() const { return m_editMode; }

    void setAccessoryType(AccessoryType);
    // The height the row needs at the width.
    double fittingHeight(double width) const;

    static Orvex::String formatDate(std::optional<Orvex::Date>, int32_t relativeDueDate, bool showDate, bool showTime,
        const Orvex::String& timeZone);
    static Orvex::String formatDate(std::optional<Orvex::Date>, bool showDate, bool showTime, const Orvex::String& taggedDate);
    static const Orvex::StyleBook& attributedStatusStyles();
    static Orvex::String priorityAsString(uint64_t priority);
    // The status label's markup for a reminder: priority and flag.
    static Orvex::String statusMarkup(const KPReminder*);

    void prepareForReuse() override;

    // The title's text view.
    bool textViewShouldBeginEditing(Orvex::TextView&) override;
    void textViewDidBeginEditing(Orvex::TextView&) override;
    bool shouldChangeTextInRange(Orvex::TextView&, Orvex::TextRange, const Orvex::String&) override;
    void textViewDidChange(Orvex::TextView&) override;
    void textViewDidEndEditing(Orvex::TextView&) override;

protected:
    void layoutSubviews() override;
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    void applyEditingState();
    void finishEditing();
    void placeInStack(const Orvex::RefPtr<Orvex::View>&, size_t index);
    void removeFromStack(const Orvex::RefPtr<Orvex::View>&);
    bool hasDetails() const;
    Orvex::RefPtr<Orvex::Color> listColor() const;
    bool isLastRowOfSection() const;
    double stackOrigin() const;
    Orvex::Size titleNeededSize() const;
    void tellSuggestions();

    Orvex::WeakPtr<KPRemindersViewController> m_host;
    Orvex::RefPtr<KPReminder> m_reminder;
    Orvex::RefPtr<Orvex::TextView> m_edtTitle;
    Orvex::RefPtr<KPReminderCompletionView> m_completionView;
    Orvex::RefPtr<Orvex::Label> m_lblPriority;
    Orvex::RefPtr<Orvex::Button> m_btnInfo;
    Orvex::RefPtr<KPReminderSelectionView> m_reminderSelectionView;
    Orvex::RefPtr<Orvex::TapGestureRecognizer> m_completionTap;
    Orvex::RefPtr<Orvex::TapGestureRecognizer> m_contentTap;
    Orvex::RefPtr<KPReminderCellDetailBand> m_bandDates;
    Orvex::RefPtr<KPReminderCellDetailBand> m_bandLocationAlarm;
    Orvex::RefPtr<KPReminderCellTagsView> m_bandTags;
    Orvex::RefPtr<Orvex::Label> m_lblNotes;
    Orvex::RefPtr<KPReminderGlanceView> m_glanceView;
    Orvex::RefPtr<KPReminderCellDetails> m_stkContent;
    Orvex::Size m_titleContentSize;
    double m_titleLeft { 20 };
    bool m_commitChanges { true };
    bool m_showEditor { false };
    bool m_editingInProgress { false };
    bool m_editMode { false };
};
