#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "forms/KPTableViewEditor.h"
#include "loop/Timer.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPReminder.h"
#include "reminders/KPReminderActionSuggestions.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPChooserViewDelegate.h"
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace Orvex {
class BarButtonItem;
class Image;
class TableViewHeaderFooterView;
}

class KPAction;
class KPChooserView;
class KPContextMenuActionGroup;
class KPCustomActionIcon;
class KPLocation;
class KPReminderCell;
class KPReminderGroup;
class KPRuntimeActionContext;
class KPSupplementalKeyboardKeyAction;
class KPTask;
class KPTasks;

// The screen that shows the reminders of one list, smart list or template: one section per group of the
// list's grouping (KPRemindersViewGroupDataSource), one row per reminder and, closing every section, a
// row in which a new reminder is typed. It keeps itself current with the store (refreshes wait while a
// reminder is typed), offers the group navigation, a tag filter and the list's More menu, changes
// reminders' properties from a keyboard bar and a per-reminder menu, runs reminders' actions and the
// small prompts it needs, and in edit mode completes, moves, copies or deletes the ticked reminders.
// Main thread only, except where a method says otherwise.
class KPRemindersViewController final : public KPTableViewEditor
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public KPReminderActionSuggestionsDelegate
    , public KPRemindersViewGroupDataSourceDelegate
    , public KPChooserViewDelegate
    , public KPActionPerformerHints
    , public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPRemindersViewController, KPTableViewEditor)
public:
    // A prompt's answer: the run's context and the reminder it was asked for. Called on the run's thread.
    using PerformEndedHandler = std::function<void(KPRuntimeActionContext&, const Orvex::RefPtr<KPReminder>&)>;
    // The host application's action editor: the reminder, YES to pick or build a new action.
    using EditActionForReminder = std::function<void(KPRemindersViewController&, const Orvex::RefPtr<KPReminder>&, bool newAction)>;
    // The reminder editor and the list editor, supplied where they are built.
    using ReminderEditorPresenter = std::function<void(KPRemindersViewController&, const Orvex::RefPtr<KPReminder>&,
        size_t section, bool isNewReminder, bool focusTagsEditor)>;
    using CalendarEditorPresenter = std::function<void(KPRemindersViewController&, const Orvex::RefPtr<KPCalendar>&, const Orvex::String& title)>;

    KPRemindersViewController();
    ~KPRemindersViewController() override;
    // The screen "remindersViewController" of the "Utility" storyboard.
    static Orvex::RefPtr<KPRemindersViewController> newInstance();
    // The screen for a list: titles and grouping set up as the lists screen does.
    static Orvex::RefPtr<KPRemindersViewController> controllerForCalendar(
        const Orvex::RefPtr<KPCalendar>&, const Orvex::RefPtr<KPRemindersDataSource>&);

    static void setReminderEditorPresenter(ReminderEditorPresenter);
    static void setCalendarEditorPresenter(CalendarEditorPresenter);
    void setEditActionForReminder(EditActionForReminder handler) { m_editActionForReminder = std::move(handler); }
    // The host application's action editor, for every screen not given one of its own; empty: none.
    static void setHostEditActionForReminder(EditActionForReminder);
    bool hasEditActionForReminder() const { return static_cast<bool>(editActionHandler()); }

    const Orvex::RefPtr<KPRemindersViewGroupDataSource>& remindersViewGroupDataSource() const { return m_remindersViewGroupDataSource; }
    void setRemindersViewGroupDataSource(Orvex::RefPtr<KPRemindersViewGroupDataSource>);
    void createNewReminderWhenAppears() { m_createNewReminderWhenAppears = true; }
    const std::set<Orvex::String>& tags() const { return m_tags; }
    void setTags(std::set<Orvex::String>);
    const Orvex::RefPtr<KPReminderActionSuggestions>& reminderActionSuggestions() const { return m_reminderActionSuggestions; }
    const KPReminderActionSuggestionList& availableReminderActionSuggestions() const { return m_availableReminderActionSuggestions; }
    bool appeared() const { return m_appeared; }
    bool refreshInProgress() const { return m_refreshInProgress; }
    bool hasPendingRefresh() const { return m_refreshTimer.isValid(); }
    KPReminderCell* editedReminderCell() const { return m_editedReminderCell.get(); }
    Orvex::Rect contextMenuReminderRect() const { return m_contextMenuReminderRect; }

    // The table.
    size_t numberOfSections(Orvex::TableView&) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t section) override;
    void willDisplayHeaderView(Orvex::TableView&, Orvex::TableViewHeaderFooterView&, size_t section) override;
    bool canEditRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<double> heightForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> trailingSwipeActionsForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    Orvex::RefPtr<KPReminderGroup> reminderGroupAtIndexPath(Orvex::IndexPath) const;
    Orvex::RefPtr<KPReminder> reminderAtIndexPath(Orvex::IndexPath) const;
    std::optional<Orvex::IndexPath> indexPathForReminder(const KPReminder&) const;
    Orvex::RefPtr<KPCustomActionIcon> defaultAddReminderIcon(size_t section) const;

    // The list: bars, menus and its editor.
    void showGroupNavigationMenu();
    void showTagsMenu();
    void hideTagsChooserView();
    void selectNoneTags();
    void showContextMenu();
    Orvex::RefPtr<KPContextMenuActionGroup> contextMenuGroup();
    void editCalendar(const Orvex::RefPtr<KPCalendar>&);
    void calendarEditorFinished(const Orvex::RefPtr<KPCalendar>&, bool finished);
    void updateCalendar(const Orvex::RefPtr<KPCalendar>&);
    void setupToolbarItems();
    void setupRightBarButtonItems();
    void toggleEditMode();
    // The layout's buttons: end the edit in place, close the screen's navigation controller, add.
    void doDone();
    void doClose();
    void doAddReminder();
    void done();
    void setEditing(bool editing, bool animated = false);
    bool isEditing() const { return m_editing; }
    // "add", "more", "groupNavigation", "complete", "move", "delete", and "layoutDone": the layout's Done
    // button (doDone), hidden when the view loads.
    Orvex::BarButtonItem* button(const char* name) const;
    const Orvex::RefPtr<KPChooserView>& groupChooserView() const { return m_groupChooserView; }
    const Orvex::RefPtr<KPChooserView>& tagsChooserView() const { return m_tagsChooserView; }
    const Orvex::RefPtr<KPChooserView>& listChooserView() const { return m_listChooserView; }

    // Keeping current.
    void refresh();
    void needRefresh();
    bool checkOverdueReminders();
    bool dependsOnCalendar(const KPCalendar&) const;
    void handelNotification(const Orvex::Notification&);
    void remindersViewGroupDataSourceChanged(KPRemindersViewGroupDataSource&) override;
    void remindersViewGroupDataSourceFailed(KPRemindersViewGroupDataSource&, const Orvex::String& message) override;
    void remindersViewGroupDataSourceNeedsRefresh(KPRemindersViewGroupDataSource&) override;

    // Choosers (groups, tags, lists).
    Orvex::String itemName(const Orvex::Value& item, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    Orvex::RefPtr<Orvex::Image> itemImage(const Orvex::Value& item, KPChooserView&) override;
    void itemSelected(const Orvex::Value& item, KPChooserView&) override;
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }

    // Keyboard and presentation.
    void keyboardWasShown();
    void keyboardWillShow();
    void keyboardDidHide();
    void scrollEditedReminderCellToBottom();
    void scrollEditedReminderCellToBottom(KPReminderCell&);
    bool allowActionPerformerPerformAction() const override { return true; }
    void prepareForPopoverPresentation(Orvex::PopoverPresentationController&) override;

    // Typing and saving reminders.
    Orvex::RefPtr<KPReminder> newReminderForSection(size_t section);
    void editStarted(KPReminderCell&);
    void editFinished(KPReminderCell&);
    Orvex::RefPtr<KPReminder> updateReminder(const Orvex::RefPtr<KPReminder>&, const Orvex::String& title, size_t section, bool showEditor);
    void resizeRowForEditedReminder(const Orvex::RefPtr<KPReminder>&);
    void newReminder();
    void startEditing(Orvex::IndexPath);
    void resumeReminderEditing();
    void stopEditingReminder();
    void addReminder(const Orvex::RefPtr<KPReminder>&, size_t section);
    void updateReminder(const Orvex::RefPtr<KPReminder>&);
    void deleteReminder(const Orvex::RefPtr<KPReminder>&);
    void deleteReminderAtIndexPath(Orvex::IndexPath);
    static bool shouldSaveNewReminder(const KPReminder&, const Orvex::String& title);
    static void parseTitleForReminder(KPReminder&, const Orvex::String& title);
    void editReminder(const Orvex::RefPtr<KPReminder>&, size_t section, const Orvex::String& title, bool focusTagsEditor);
    void editReminder(bool focusTagsEditor);
    // The reminder editor's answer.
    void reminderEditorFinished(bool finished, const Orvex::RefPtr<KPReminder>&, size_t section, bool newReminder);

    // Properties of a reminder.
    void setReminderPriority(const Orvex::RefPtr<KPReminder>&, uint64_t priority);
    void setReminderFlagged(const Orvex::RefPtr<KPReminder>&, bool flagged);
    void setReminderTags(const Orvex::RefPtr<KPReminder>&, KPReminder::Tags);
    void setReminderDueDateComponents(const Orvex::RefPtr<KPReminder>&, std::optional<Orvex::ItemDateComponents>);
    void setReminderRelativeDueDate(const Orvex::RefPtr<KPReminder>&, int32_t relativeDueDate);
    void setAlarmProximityForReminder(const Orvex::RefPtr<KPReminder>&, int64_t proximity);
    void updateLocationAlarmForReminder(const Orvex::RefPtr<KPReminder>&, const Orvex::RefPtr<KPLocation>&);
    static std::optional<Orvex::ItemDateComponents> allDayDateComponentsFromDate(std::optional<Orvex::Date>);
    static bool sameDay(const Orvex::ItemDateComponents&, const Orvex::ItemDateComponents&);

    // Prompts for the reminder typed in place, run as small actions of their own.
    void chooseDueDateForReminder(const Orvex::RefPtr<KPReminder>&);
    void setupCurrentLocationAlarmForReminder(const Orvex::RefPtr<KPReminder>&);
    void editLocationAlarmForReminder(const Orvex::RefPtr<KPReminder>&);
    void chooseLocationAlarmForReminder(const Orvex::RefPtr<KPReminder>&);
    void queueUtilityActionForReminder(const Orvex::RefPtr<KPReminder>&, const Orvex::String& uid, const Orvex::String& name,
        const std::vector<Orvex::RefPtr<KPTask>>& tasks, Orvex::RefPtr<Orvex::Dictionary> arguments, PerformEndedHandler);
    // The end of every run the screen queued; on the run's thread.
    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    bool handlePerformEnded(KPRuntimeActionContext&, int64_t result, const Orvex::RefPtr<KPReminder>&);
    // The reminder a run in flight belongs to, by its action's uid.
    Orvex::RefPtr<KPReminder> reminderForActionID(const Orvex::String& uid) const;
    size_t runsInFlight() const;

    // Reminders' actions.
    void setAction(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPReminder>&, bool isNewAction, Orvex::RefPtr<Orvex::Dictionary> arguments);
    static void addReminderInputArgument(KPAction&);
    void removeActionForReminder(const Orvex::RefPtr<KPReminder>&);
    void removeActionForReminder(const Orvex::RefPtr<KPReminder>&, bool withPrompt);
    void removeActionWithPrompt();
    void removeAction();
    void chooseAction();
    void editAction(bool newAction);
    void chooseActionForReminder(const Orvex::RefPtr<KPReminder>&);
    void editActionForReminder(const Orvex::RefPtr<KPReminder>&);
    EditActionForReminder editActionHandler() const;
    bool canEditAction() const;
    void performActionForReminder(const Orvex::RefPtr<KPReminder>&);
    void initializeActionForReminder(const Orvex::RefPtr<KPReminder>&, Orvex::RefPtr<Orvex::Dictionary> arguments);
    void performMenuWorkflowForReminder(const Orvex::RefPtr<KPReminder>&, const Orvex::RefPtr<KPTasks>& workflow);
    void performClearGlanceWorkflowForReminder(const Orvex::RefPtr<KPReminder>&, const Orvex::RefPtr<KPTasks>& workflow);
    void toggleCompletedReminder(const Orvex::RefPtr<KPReminder>&, bool skipAction);
    void changeGlanceSizeForReminder(const Orvex::RefPtr<KPReminder>&, int64_t actionIconSize);
    // The end of a run of a reminder's action, on the main thread.
    void actionRunEnded(KPRuntimeActionContext&, int64_t result, const Orvex::RefPtr<KPReminder>&);

    // The keyboard bar.
    Orvex::RefPtr<KPSupplementalKeyboard> createSupplementalKeyboard() override;
    bool shouldAdjustTextComponentStyle() const override { return false; }
    bool shouldManageTextChange() const override { return false; }
    std::vector<Orvex::Value> supplementalKeyboardValues(Orvex::View&) override;
    std::vector<Orvex::RefPtr<KPSupplementalKeyboardKeyAction>> reminderKeyboardItems(const Orvex::RefPtr<KPReminder>&);
    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> getActionKeyboardAction(const Orvex::RefPtr<KPReminder>&);
    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> getLocationKeyboardAction(const Orvex::RefPtr<KPReminder>&);
    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> getScheduleKeyboardAction(const Orvex::RefPtr<KPReminder>&);
    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> getPriorityKeyboardAction(const Orvex::RefPtr<KPReminder>&);
    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> getTagsKeyboardAction(const Orvex::RefPtr<KPReminder>&);
    Orvex::RefPtr<KPSupplementalKeyboardKeyAction> getFlaggedKeyboardAction(const Orvex::RefPtr<KPReminder>&);
    void reminderActionSuggestionsAvailable(KPReminderActionSuggestions&, const KPReminderActionSuggestionList&) override;
    void reloadKeyboardForEditedReminder();

    // The reminder menu, swipes and the selection.
    void showContextMenuForReminder(const Orvex::RefPtr<KPReminder>&);
    Orvex::RefPtr<KPContextMenuActionGroup> contextActionMenuGroupForReminder(const Orvex::RefPtr<KPReminder>&);
    bool isSelectedReminder(const KPReminder&) const;
    bool toggleSelectedReminder(const Orvex::RefPtr<KPReminder>&);
    void setSelectedReminder(const Orvex::RefPtr<KPReminder>&, bool selected);
    const KPReminders& selectedReminders() const { return m_selectedReminders; }
    void selectAllReminders();
    void selectNoneReminders();
    void remindersSelectionChanged();
    void completeSelectedRemindersWithPrompt();
    void toggleCompletionSelectedReminders();
    void moveSelectedReminders();
    void moveOrCopySelectedRemindersToCalendar(const Orvex::RefPtr<KPCalendar>&, bool move);
    void deleteSelectedRemindersWithPrompt();
    void deleteSelectedReminders();

    // Screen life.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    void traitCollectionDidChange(Orvex::InterfaceStyle previous) override;

private:
    // The run's action and glance as the run's end left them: the performer lets the context's action
    // go once the run is over.
    void actionRunEnded(const Orvex::RefPtr<KPAction>& runAction, const Orvex::Value& glance, int64_t result, const Orvex::RefPtr<KPReminder>&);
    void runUpdate(const KPRemindersViewGroupDataSource::UpdateBlock&);
    // The navigation bar's large titles take the shown list's colour.
    void drawLargeTitleInListColor();
    KPReminderCell* cellForReminder(const KPReminder&) const;
    void pauseEditing();
    // After a property change: the typed reminder's row shows it (and the entry saves it later); any
    // other reminder is saved now.
    void applyReminderChange(const Orvex::RefPtr<KPReminder>&, const std::function<void(KPReminderCell&)>& showInRow,
        bool reloadKeyboard, bool resumeEditing);
    void observeStore();
    void stopObserving();
    Orvex::RefPtr<KPCalendar> calendar() const;
    void presentPopover(const Orvex::RefPtr<Orvex::ViewController>&, const Orvex::RefPtr<Orvex::BarButtonItem>& from);
    void recordRun(const Orvex::String& uid, const Orvex::RefPtr<KPReminder>&, PerformEndedHandler = {});
    Orvex::RefPtr<Orvex::Dictionary> reminderVariables(const Orvex::RefPtr<KPReminder>&, Orvex::RefPtr<Orvex::Dictionary> arguments) const;

    bool m_appeared { false };
    bool m_editing { false };
    Orvex::RefPtr<KPReminderCell> m_editedReminderCell;
    // The layout's Done button (ending the edit in place, doDone); hidden from the start.
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnDone;
    struct Run {
        Orvex::RefPtr<KPReminder> reminder;
        PerformEndedHandler handler;
    };
    mutable std::mutex m_runsLock;
    std::map<Orvex::String, Run> m_remindersByActionID;
    Orvex::Rect m_contextMenuReminderRect;
    Orvex::RefPtr<KPReminderActionSuggestions> m_reminderActionSuggestions;
    KPReminderActionSuggestionList m_availableReminderActionSuggestions;
    KPReminders m_selectedReminders;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnDelete;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnMove;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnComplete;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnAdd;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnMore;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnGroupNavigation;
    Orvex::RefPtr<KPChooserView> m_groupChooserView;
    Orvex::RefPtr<KPChooserView> m_tagsChooserView;
    Orvex::RefPtr<KPChooserView> m_listChooserView;
    bool m_createNewReminderWhenAppears { false };
    Orvex::Timer m_refreshTimer;
    Orvex::Timer m_overdueRefreshTimer;
    bool m_refreshInProgress { false };
    Orvex::RefPtr<Orvex::Image> m_tagImage;
    Orvex::RefPtr<KPRemindersViewGroupDataSource> m_remindersViewGroupDataSource;
    std::set<Orvex::String> m_tags;
    std::vector<Orvex::NotificationObserver> m_storeObservers;
    std::vector<Orvex::NotificationObserver> m_keyboardObservers;
    std::optional<Orvex::InterfaceStyle> m_appearance;
    EditActionForReminder m_editActionForReminder;
    Orvex::RefPtr<KPReminderCell> m_measuringCell;
};
