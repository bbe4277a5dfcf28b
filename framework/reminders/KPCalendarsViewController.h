#pragma once

#include "notify/NotificationObserver.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPCalendarEditorDelegate.h"
#include "reminders/KPRemindersConstants.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"

class KPCalendarGroup;
class KPProgress;
class KPReminderCounterService;
class KPRemindersDataSource;
namespace Orvex {
class BarButtonItem;
class SegmentedControl;
class SplitViewController;
class StyleBook;
class TableViewHeaderFooterView;
}

// The first column of the reminders activity ("calendarsViewController"): the smart lists, "Lists" and
// "Templates" with their icons, colours and counts. Choosing a row shows that list's reminders beside
// it (or pushed, while the split is collapsed); lists and templates are added, edited, reordered,
// deleted, copied as templates and made from templates here. Store work that may take long (a list
// from a template) runs on a worker thread and comes back to the main loop; a store that refuses a
// change is told to the person and the screen shows the store again. Main thread.
class KPCalendarsViewController final : public Orvex::TableViewController
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate
    , public KPCalendarEditorDelegate {
    ORVEX_OBJECT(KPCalendarsViewController, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "calendarsViewController";
    static constexpr const char* noCalendarSelectedScreenIdentifier = "noCalendarSelectedViewController";
    static Orvex::RefPtr<KPCalendarsViewController> newInstance();
    // The section of a calendar type; none for types of no group.
    static std::optional<size_t> calendarGroupForType(int64_t calendarType);
    // "red", "green", "blue", "orange", "yellow" and "gray" in their system colours.
    static const Orvex::StyleBook& attributedStatusStyles();
    static Orvex::String defaultTitle() { return "Reminders"; }
    // Delays of the default list after `ready`.
    static constexpr double showDefaultCalendarDelay = 0.5;

    KPCalendarsViewController();
    ~KPCalendarsViewController() override;

    const Orvex::RefPtr<KPRemindersDataSource>& remindersDataSource() const { return m_remindersDataSource; }
    void setRemindersDataSource(Orvex::RefPtr<KPRemindersDataSource>);
    const Orvex::RefPtr<KPReminderCounterService>& reminderCounterService() const { return m_reminderCounterService; }
    void setReminderCounterService(Orvex::RefPtr<KPReminderCounterService>);
    const Orvex::RefPtr<Orvex::SegmentedControl>& activitySwitcher() const { return m_activitySwitcher; }
    void setActivitySwitcher(Orvex::RefPtr<Orvex::SegmentedControl>);
    uint64_t activityIndex() const { return m_activityIndex; }
    void setActivityIndex(uint64_t index) { m_activityIndex = index; }
    const Orvex::String& calendarIdentifierToSelect() const { return m_calendarIdentifierToSelect; }
    void setCalendarIdentifierToSelect(const Orvex::String& identifier) { m_calendarIdentifierToSelect = identifier; }
    const std::vector<Orvex::RefPtr<KPCalendarGroup>>& calendarGroups() const { return m_calendarGroups; }
    bool isReady() const { return m_ready; }
    bool isPresented() const { return m_presented; }
    bool needRefresh() const { return m_needRefresh; }

    // The store is prepared: the sections show, the add buttons work and the default list opens.
    void ready();
    void refresh();
    void buildCalendarGroups();

    const Orvex::RefPtr<KPCalendar>& selectedCalendar() const { return m_selectedCalendar; }
    void setSelectedCalendar(Orvex::RefPtr<KPCalendar>);
    void restoreSelectedCalendar();
    void showDefaultCalendar();
    void showRemindersForCalendar(const Orvex::RefPtr<KPCalendar>&, bool createNewReminderWhenAppears);
    Orvex::RefPtr<Orvex::ViewController> noCalendarSelectedViewController();
    Orvex::RefPtr<Orvex::ViewController> remindersViewControllerForCalendar(const Orvex::RefPtr<KPCalendar>&);

    // Lists and templates.
    void newCalendar();
    void newTemplate();
    void editCalendar(const Orvex::RefPtr<KPCalendar>&);
    void addCalendar(const Orvex::RefPtr<KPCalendar>&, bool beginEditNewReminder);
    void deleteCalendarWithPrompt(const Orvex::RefPtr<KPCalendar>&);
    void deleteCalendar(const Orvex::RefPtr<KPCalendar>&);
    void createTemplateForCalendar(const Orvex::RefPtr<KPCalendar>&);
    void createCalendarForTemplateWithPrompt(const Orvex::RefPtr<KPCalendar>&);
    void createCalendarForTemplate(const Orvex::RefPtr<KPCalendar>&, bool merge);
    void moveCalendarFromIndexPath(Orvex::IndexPath from, Orvex::IndexPath to);
    void updateCalendarDisplayOrders();
    void showContextMenuForCalendar(const Orvex::RefPtr<KPCalendar>&);
    void calendarEditorFinished(KPCalendarEditor&, bool saved) override;

    // Toolbar and edit mode.
    void doAddReminder();
    void doAddCalendar();
    void toggleEditing();
    void setEditing(bool editing);
    bool isEditing() const;

    // The calendar of a row; null for an "Add" row or a row outside the groups.
    Orvex::RefPtr<KPCalendar> calendarAtIndexPath(Orvex::IndexPath) const;
    std::optional<Orvex::IndexPath> indexPathForCalendar(const KPCalendar&) const;

    size_t numberOfSections(Orvex::TableView&) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override;
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t section) override;
    void willDisplayHeaderView(Orvex::TableView&, Orvex::TableViewHeaderFooterView&, size_t section) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    bool canEditRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    bool canMoveRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void moveRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath from, Orvex::IndexPath to) override;
    Orvex::IndexPath targetIndexPathForMove(Orvex::TableView&, Orvex::IndexPath from, Orvex::IndexPath proposed) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> trailingSwipeActionsForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    // A template row hides its create-list button while its swipe actions show.
    void willBeginEditingRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didEndEditingRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    Orvex::RefPtr<Orvex::SplitViewController> splitViewController() const;
    // Both columns side by side.
    bool showsBothColumns() const;
    void showDetail(Orvex::RefPtr<Orvex::ViewController>);
    void buildToolbar();
    void postRefresh();
    // A refused store change: the person is told, the screen shows the store again.
    void storeFailed(const Orvex::String& logFormat, const Orvex::String& error);
    void selectRow(const KPCalendar&);

    Orvex::RefPtr<KPRemindersDataSource> m_remindersDataSource;
    Orvex::RefPtr<KPReminderCounterService> m_reminderCounterService;
    Orvex::RefPtr<Orvex::SegmentedControl> m_activitySwitcher;
    Orvex::RefPtr<Orvex::BarButtonItem> m_btnAddCalendar;
    uint64_t m_activityIndex { 0 };
    std::vector<Orvex::RefPtr<KPCalendarGroup>> m_calendarGroups;
    Orvex::RefPtr<KPCalendar> m_selectedCalendar;
    Orvex::String m_calendarIdentifierToSelect;
    bool m_ready { false };
    bool m_presented { false };
    bool m_needRefresh { false };
    Orvex::RefPtr<KPProgress> m_progress;
    Orvex::NotificationObserver m_counterObserver;
    Orvex::NotificationObserver m_storeObserver;
};
