#pragma once

#include "forms/KPTableViewEditor.h"
#include "viewers/KPStrongDelegate.h"
#include "reminders/KPReminderEditorDelegate.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "ui/TokenFieldDelegate.h"
#include "viewers/KPChooserViewDelegate.h"

class KPChooserView;
class KPLayoutTableViewCell;
class KPRemindersDataSource;
namespace Orvex {
class BarButtonItem;
class DatePicker;
class Image;
class SegmentedControl;
class Switch;
class TextField;
class TextView;
class TokenField;
}

// The form in which one reminder is added or edited in full ("reminderEditor"): title, notes, flag,
// priority, due date (none, a day, or a day and a time) and tags. It writes the reminder only on Save
// and never stores it: the delegate saves it. The sheet can be swiped away only while nothing changed.
class KPReminderEditor final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public Orvex::TokenFieldDelegate
    , public KPChooserViewDelegate {
    ORVEX_OBJECT(KPReminderEditor, KPTableViewEditor)
public:
    static constexpr const char* screenIdentifier = "reminderEditor";
    static Orvex::RefPtr<KPReminderEditor> newInstance();
    static constexpr int64_t titleTag = 1;
    static constexpr int64_t notesTag = 2;
    static constexpr int64_t tagsTag = 3;
    // The due-date row's height while its picker is hidden, and while it shows.
    static constexpr double collapsedDueDateRowHeight = 44;
    static constexpr double expandedDueDateRowHeight = 260;

    // Priority segment (none, low, medium, high) to the reminder's value and back; an unknown value
    // shows as none.
    static uint64_t priorityForSegment(int64_t);
    static int64_t segmentForPriority(uint64_t);

    KPReminderEditor();
    ~KPReminderEditor() override;

    const Orvex::RefPtr<KPReminder>& reminder() const { return m_reminder; }
    void setReminder(Orvex::RefPtr<KPReminder>);
    int64_t section() const { return m_section; }
    void setSection(int64_t section) { m_section = section; }
    bool isNewReminder() const { return m_isNewReminder; }
    void setIsNewReminder(bool flag) { m_isNewReminder = flag; }
    const Orvex::RefPtr<KPRemindersDataSource>& reminderDataSource() const { return m_dataSource; }
    void setReminderDataSource(Orvex::RefPtr<KPRemindersDataSource>);
    // An object delegate is kept until the editor goes, so that one made for the editor alone reports.
    KPReminderEditorDelegate* reminderEditorDelegate() const { return m_delegate.get(); }
    void setReminderEditorDelegate(KPReminderEditorDelegate* delegate) { m_delegate.set(delegate); }
    bool focusTitleEditor() const { return m_focusTitleEditor; }
    void setFocusTitleEditor(bool flag) { m_focusTitleEditor = flag; }
    bool focusTagsEditor() const { return m_focusTagsEditor; }
    void setFocusTagsEditor(bool flag) { m_focusTagsEditor = flag; }

    Orvex::TextField& edtTitle() { return *m_edtTitle; }
    Orvex::TextView& edtNotes() { return *m_edtNotes; }
    Orvex::Switch& chkFlagged() { return *m_chkFlagged; }
    Orvex::SegmentedControl& segPriority() { return *m_segPriority; }
    Orvex::SegmentedControl& segDueDate() { return *m_segDueDate; }
    Orvex::DatePicker& edtDueDate() { return *m_edtDueDate; }
    Orvex::TokenField& edtTags() { return *m_edtTags; }
    Orvex::BarButtonItem& btnSave() { return *m_btnSave; }
    Orvex::BarButtonItem& btnCancel() { return *m_btnCancel; }

    void setDirty(bool) override;
    // Whether the sheet may be swiped away: only while the form is unchanged. A sheet swiped away
    // reports nothing.
    bool presentationControllerShouldDismiss() const { return !dirty(); }

    void toForm() override;
    void fromForm() override;
    void doSave();
    void doCancel();
    void dataChanged();
    void dueDateChanged();
    void dueDateTypeChanged();
    // Typed tag text becomes tokens (those not there yet); answers YES when nothing was typed.
    bool addNewTokens(bool reloadData);
    void chooseTags();

    // Text components
    bool shouldReturn(Orvex::TextField&) override;
    void didEndEditing(Orvex::TextField&) override;
    void textViewDidChange(Orvex::TextView&) override;

    // Token field
    void didAddToken(Orvex::TokenField&, const Orvex::Token&) override;
    void didRemoveToken(Orvex::TokenField&, const Orvex::Token&) override;
    void requestToEditToken(Orvex::TokenField&, size_t index) override;

    // Tag chooser
    Orvex::String itemName(const Orvex::Value&, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    Orvex::RefPtr<Orvex::Image> itemImage(const Orvex::Value&, KPChooserView&) override;
    void itemsChosen(Orvex::Array&, KPChooserView&) override;

    size_t numberOfSections(Orvex::TableView&) override { return 4; }
    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { return std::nullopt; }
    // A drag of the form puts the keyboard away.
    void scrollViewWillBeginDragging(Orvex::ScrollView&) override;
    void accessoryButtonTappedForRowWithIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void updateDueDateEditor();
    void updateSaveButton();
    void tokensChanged();
    void finish(bool saved);
    std::vector<Orvex::String> tokenTags() const;
    double tagsRowHeight();

    Orvex::RefPtr<KPReminder> m_reminder;
    Orvex::RefPtr<KPRemindersDataSource> m_dataSource;
    KPStrongDelegate<KPReminderEditorDelegate> m_delegate;
    int64_t m_section { 0 };
    bool m_isNewReminder { false };
    bool m_focusTitleEditor { false };
    bool m_focusTagsEditor { false };
    bool m_needToForm { false };
    bool m_ignoreTokenFieldEvents { false };
    bool m_finishing { false };
    double m_tagsRowHeight { 0 };
    Orvex::RefPtr<KPChooserView> m_tagsChooserView;
    Orvex::RefPtr<Orvex::Image> m_tagImage;

    Orvex::RefPtr<Orvex::TextField> m_edtTitle;
    Orvex::RefPtr<Orvex::TextView> m_edtNotes;
    Orvex::RefPtr<Orvex::Switch> m_chkFlagged;
    Orvex::RefPtr<Orvex::SegmentedControl> m_segPriority;
    Orvex::RefPtr<Orvex::SegmentedControl> m_segDueDate;
    Orvex::RefPtr<Orvex::DatePicker> m_edtDueDate;
    Orvex::RefPtr<Orvex::TokenField> m_edtTags;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnSave;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnCancel;
    std::vector<Orvex::RefPtr<KPLayoutTableViewCell>> m_rows;
};
