/*
 * Drives the table of reminder lists: it sorts the data source's calendars into three sections,
 * shows a chosen list's reminders beside the table or on the stack, and handles adding, editing,
 * reordering and deleting. Table callbacks read m_calendarGroups, which refresh rebuilds from the
 * data source; until ready has run, the table has no sections and notifications are ignored.
 * Changes go to the data source first or are saved right after the group changes, and a failure
 * ends in storeFailed, which reloads from the source. m_selectedCalendar ties the selected row to
 * the open detail and is compared by identifier. Work finished elsewhere comes back through the
 * main run loop with a weak pointer to the screen.
 */
#include "reminders/KPCalendarsViewController.h"

#include "engine/KPProgress.h"
#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPCalendarCell.h"
#include "reminders/KPCalendarEditor.h"
#include "reminders/KPCalendarGroup.h"
#include "reminders/KPReminderCounterService.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPRemindersPalette.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPTemplateCell.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include "services/KPNavigationController.h"
#include "services/KPScreenCalls.h"
#include "text/StyleBook.h"
#include "text/TextAttributes.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/ContextualAction.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/TableViewHeaderFooterView.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/SplitViewController.h"
#include "ui/Storyboard.h"
#include "ui/TableView.h"
#include "utilities/UIAlertControllerExtended.h"
#include <thread>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarsViewController)

namespace {

// The placeholder of the detail column while no list is chosen.
class KPNoCalendarSelectedViewController final : public ViewController {
    ORVEX_OBJECT(KPNoCalendarSelectedViewController, ViewController)
public:
    KPNoCalendarSelectedViewController() = default;
};

// The first value is passed as the kind of question to showQuestionWithTitle; the second is the
// answer both prompts compare with. An answer other than 1 counts as a no.
constexpr int32_t calendarsQuestionYesNo = 5;
constexpr int32_t calendarsAnswerYes = 1;

} // namespace

ORVEX_DEFINE_CLASS(KPNoCalendarSelectedViewController)

RefPtr<KPCalendarsViewController> KPCalendarsViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPCalendarsViewController>();
}

// Gives the section a calendar type belongs to: type 0 to the lists, 1 and 2 to the custom
// calendars, 3 to the templates. The constants must match the order in which buildCalendarGroups
// fills the vector (custom, lists, templates), because they index it directly. For an unknown type
// addCalendar does nothing.
std::optional<size_t> KPCalendarsViewController::calendarGroupForType(int64_t type)
{
    switch (type) {
    case 0:
        return REMINDER_GROUP_INDEX_LDEFAULT;
    case 1:
    case 2:
        return REMINDER_GROUP_INDEX_CUSTOM;
    case 3:
        return REMINDER_GROUP_INDEX_TEMPLATES;
    default:
        return std::nullopt;
    }
}

const StyleBook& KPCalendarsViewController::attributedStatusStyles()
{
    // Built once, on the first call, and then shared by reference, so the palette colors are read
    // at that moment and not again.
    static const StyleBook book = [] {
        auto colored = [](RefPtr<Color> color) {
            TextAttributes style;
            style.font = KPRemindersPalette::systemFont(KPRemindersPalette::systemFontSize);
            style.foregroundColor = std::move(color);
            return style;
        };
        return StyleBook { { "red", colored(KPRemindersPalette::red()) }, { "green", colored(KPRemindersPalette::green()) },
            { "blue", colored(KPRemindersPalette::blue()) }, { "orange", colored(KPRemindersPalette::orange()) },
            { "yellow", colored(KPRemindersPalette::yellow()) }, { "gray", colored(KPRemindersPalette::gray()) } };
    }();
    return book;
}

// The three empty groups let code that indexes m_calendarGroups by section work before the first
// refresh. They stand in the same order as those of buildCalendarGroups.
KPCalendarsViewController::KPCalendarsViewController()
{
    setTitle(defaultTitle());
    for (const char* title : { "", "Lists", "Templates" })
        m_calendarGroups.push_back(KPCalendarGroup::groupWithTitle(title, {}));
}

KPCalendarsViewController::~KPCalendarsViewController() = default;

// Stores the source without touching the table; its lists appear with the next refresh.
void KPCalendarsViewController::setRemindersDataSource(RefPtr<KPRemindersDataSource> dataSource)
{
    m_remindersDataSource = std::move(dataSource);
}

void KPCalendarsViewController::setReminderCounterService(RefPtr<KPReminderCounterService> service)
{
    m_reminderCounterService = std::move(service);
}

void KPCalendarsViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    // Both identifiers must be registered before the table asks for rows, because
    // cellForRowAtIndexPath dequeues by one or the other.
    tableView().registerCell(KPCalendarCell::reuseIdentifier, [] { return make<KPCalendarCell>(); });
    tableView().registerCell(KPTemplateCell::reuseIdentifier, [] { return make<KPTemplateCell>(); });
    auto edit = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Edit, KPScreenCalls::senderAction(*this, &KPCalendarsViewController::toggleEditing));
    edit->setAccessibilityIdentifier("btnEdit");
    navigationItem().setRightBarButtonItem(edit);
    // The stack's bar draws the lists' reminders with large titles; the lists' own title stays small.
    navigationItem().setLargeTitleDisplayMode(NavigationItem::LargeTitleDisplayMode::Never);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->navigationBar().setPrefersLargeTitles(true);
    buildToolbar();
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    // The handler does no work itself but posts to the main run loop, so the table is touched
    // there wherever the notification was sent from. The weak pointer is resolved inside the
    // posted block, since the screen may be gone by the time it runs.
    m_counterObserver = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_REMINDER_COUNTER_CHANGED, [weak](const Notification&) {
        RunLoop::main().post([weak] {
            RefPtr<KPCalendarsViewController> screen = weak.strongRef();
            if (screen && screen->m_ready)
                screen->refresh();
        });
    });
    // A change in the store rebuilds the groups at once while the screen is showing. While it is
    // hidden the change just sets m_needRefresh, so three changes in a row cost one refresh when
    // the screen appears again.
    m_storeObserver = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED, [weak](const Notification&) {
        RunLoop::main().post([weak] {
            RefPtr<KPCalendarsViewController> screen = weak.strongRef();
            if (!screen || !screen->m_ready)
                return;
            if (screen->m_presented)
                screen->refresh();
            else
                screen->m_needRefresh = true;
        });
    });
}

void KPCalendarsViewController::viewDidUnload()
{
    TableViewController::viewDidUnload();
    // Without a view there is no table to refresh; the next load observes again.
    m_counterObserver.remove();
    m_storeObserver.remove();
}

void KPCalendarsViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    if (RefPtr<NavigationController> navigation = navigationController()) {
        navigation->setToolbarHidden(false, animated);
        navigation->navigationBar().setPrefersLargeTitles(true);
        TextAttributes attributes = navigation->navigationBar().largeTitleTextAttributes();
        attributes.foregroundColor = KPRemindersPalette::label();
        navigation->navigationBar().setLargeTitleTextAttributes(attributes);
    }
    // Asks for new counts at each appearance, as reminders may have been changed on the screen
    // that covered this one. The rows follow when the counter notification arrives.
    if (m_reminderCounterService)
        m_reminderCounterService->refresh();
    m_presented = true;
    // Puts the switcher back on this screen's own segment, whatever it was left on.
    if (m_activitySwitcher)
        m_activitySwitcher->setSelectedSegmentIndex(int64_t(m_activityIndex));
    // The flag is cleared before the refresh is posted, so a store change arriving in between is
    // not lost: m_presented is already true and it triggers a refresh of its own.
    if (m_needRefresh) {
        m_needRefresh = false;
        postRefresh();
    }
}

void KPCalendarsViewController::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    m_presented = false;
}

// Puts the refresh off to a later turn of the main run loop. Callers such as storeFailed can be in
// the middle of a row change, and the groups and the table must not be replaced under them.
void KPCalendarsViewController::postRefresh()
{
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    RunLoop::main().post([weak] {
        if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
            screen->refresh();
    });
}

// Rebuilds the toolbar at once, since its items depend on whether a switcher is set; passing null
// takes the switcher out again.
void KPCalendarsViewController::setActivitySwitcher(RefPtr<SegmentedControl> switcher)
{
    m_activitySwitcher = std::move(switcher);
    buildToolbar();
}

// Makes a fresh set of items on each call: five with a switcher (add reminder, space, switcher,
// space, add list), three without. The second flexible space goes in with the switcher, which
// keeps it between the two buttons.
void KPCalendarsViewController::buildToolbar()
{
    std::vector<RefPtr<BarButtonItem>> items;
    auto addReminder = BarButtonItem::withImage(KPBundleImage::named("reminder-add"), BarButtonItem::Style::Plain,
        KPScreenCalls::senderAction(*this, &KPCalendarsViewController::doAddReminder));
    addReminder->setAccessibilityIdentifier("btnAddReminder");
    items.push_back(addReminder);
    items.push_back(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}));
    if (m_activitySwitcher) {
        m_activitySwitcher->setFrame({ { 0, 0 }, { 150, 32 } });
        items.push_back(BarButtonItem::withCustomView(m_activitySwitcher));
        items.push_back(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}));
    }
    // The member must point to the button now in the toolbar, because doAddCalendar anchors its
    // popover to it.
    m_btnAddCalendar = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Add, KPScreenCalls::senderAction(*this, &KPCalendarsViewController::doAddCalendar));
    m_btnAddCalendar->setAccessibilityIdentifier("btnAddCalendar");
    items.push_back(m_btnAddCalendar);
    setToolbarItems(std::move(items));
}

// Opens the screen for use. m_ready is set before refresh because numberOfSections answers 0
// without it and the reload would show nothing. The first list is opened after a delay, through a
// weak pointer, so a screen closed meanwhile is left alone.
void KPCalendarsViewController::ready()
{
    m_ready = true;
    refresh();
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    RunLoop::main().postAfter(RunLoop::Seconds(showDefaultCalendarDelay), [weak] {
        if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
            screen->showDefaultCalendar();
    });
}

// Replaces the groups with new ones, so a KPCalendarGroup reference taken earlier must not be used
// after this call. Calendars of type 3 go to the templates and the rest of calendars() to the
// lists; custom ones come from their own call. Without a data source the three groups are still
// made, but empty.
void KPCalendarsViewController::buildCalendarGroups()
{
    KPCalendars lists;
    KPCalendars templates;
    KPCalendars custom;
    if (m_remindersDataSource) {
        for (const auto& calendar : m_remindersDataSource->calendars())
            (calendar->calendarType() == 3 ? templates : lists).push_back(calendar);
        custom = m_remindersDataSource->customCalendars();
    }
    m_calendarGroups = { KPCalendarGroup::groupWithTitle({}, std::move(custom)), KPCalendarGroup::groupWithTitle("Lists", std::move(lists)),
        KPCalendarGroup::groupWithTitle("Templates", std::move(templates)) };
}

// The order matters: the reload reads the new groups through the table callbacks, and the
// selection is looked up in those groups and set on the reloaded rows.
void KPCalendarsViewController::refresh()
{
    buildCalendarGroups();
    tableView().reloadData();
    restoreSelectedCalendar();
}

// Climbs the chain of parents and returns the nearest split view controller, or null when the
// screen is not inside one.
RefPtr<SplitViewController> KPCalendarsViewController::splitViewController() const
{
    for (RefPtr<ViewController> parent = parentViewController(); parent; parent = parent->parentViewController()) {
        if (auto* split = dynamic_cast<SplitViewController*>(parent.get()))
            return RefPtr<SplitViewController>(split);
    }
    return nullptr;
}

// False both for a collapsed split and for no split at all. Code that must tell these apart, like
// showRemindersForCalendar, asks splitViewController as well.
bool KPCalendarsViewController::showsBothColumns() const
{
    RefPtr<SplitViewController> split = splitViewController();
    return split && !split->isCollapsed();
}

// Null means the path has no calendar behind it, which includes the placeholder row of an empty
// section: there row 0 exists in the table, but 0 < 0 fails. Callers rely on this to recognize the
// placeholder.
RefPtr<KPCalendar> KPCalendarsViewController::calendarAtIndexPath(IndexPath path) const
{
    if (path.section >= m_calendarGroups.size())
        return nullptr;
    const KPCalendars& calendars = m_calendarGroups[path.section]->calendars();
    return path.row < calendars.size() ? calendars[path.row] : nullptr;
}

// Searches the sections in order and returns the first match, or none when the calendar is no
// longer, or not yet, in the groups.
std::optional<IndexPath> KPCalendarsViewController::indexPathForCalendar(const KPCalendar& calendar) const
{
    for (size_t section = 0; section < m_calendarGroups.size(); ++section) {
        if (std::optional<size_t> row = m_calendarGroups[section]->indexOfCalendar(calendar))
            return IndexPath { section, *row };
    }
    return std::nullopt;
}

size_t KPCalendarsViewController::numberOfSections(TableView&)
{
    return m_ready ? m_calendarGroups.size() : 0;
}

// An empty section still has one row, the placeholder that creates a list or template when tapped.
// So 0 and 1 calendars both give 1 row, and 2 give 2. addCalendar and deleteCalendar must reload
// instead of inserting or deleting when they cross between 0 and 1.
size_t KPCalendarsViewController::numberOfRowsInSection(TableView&, size_t section)
{
    return std::max<size_t>(1, section < m_calendarGroups.size() ? m_calendarGroups[section]->calendars().size() : 0);
}

String KPCalendarsViewController::titleForHeaderInSection(TableView&, size_t section)
{
    return section < m_calendarGroups.size() ? m_calendarGroups[section]->title() : String();
}

void KPCalendarsViewController::willDisplayHeaderView(TableView&, TableViewHeaderFooterView& header, size_t)
{
    header.textLabel().setFont(KPRemindersPalette::boldSystemFont(KPRemindersPalette::systemFontSize + 6));
}

RefPtr<TableViewCell> KPCalendarsViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<KPCalendar> calendar = calendarAtIndexPath(path);
    bool isTemplate = calendar && calendar->calendarType() == 3;
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(isTemplate ? KPTemplateCell::reuseIdentifier : KPCalendarCell::reuseIdentifier);
    // Template cells pass this cast too, so the host and the calendar are set in one place for
    // both kinds of cell.
    auto* row = dynamic_cast<KPCalendarCell*>(cell.get());
    if (!row)
        return cell;
    row->setHost(this);
    // A row rebuilt while its swipe actions are open gets a cell that does not know about them, so
    // its edit mode is set again here.
    if (auto* templateRow = dynamic_cast<KPTemplateCell*>(row); templateRow && table.indexPathForRowShowingSwipeActions() == path)
        templateRow->setEditMode(true);
    // Templates and placeholder rows get no counts; the cell is then given null and must cope with
    // it.
    RefPtr<KPReminderCounts> counts;
    if (calendar && !isTemplate && m_reminderCounterService)
        counts = m_reminderCounterService->countsForCalendar(*calendar);
    row->setCalendar(calendar, counts);
    return cell;
}

// Types 0, 2 and 3 can be edited. Type 1, unknown types and the placeholder row cannot, which also
// keeps them from being moved or getting swipe actions.
bool KPCalendarsViewController::canEditRowAtIndexPath(TableView&, IndexPath path)
{
    RefPtr<KPCalendar> calendar = calendarAtIndexPath(path);
    if (!calendar)
        return false;
    int64_t type = calendar->calendarType();
    return type == 0 || type == 2 || type == 3;
}

bool KPCalendarsViewController::canMoveRowAtIndexPath(TableView& table, IndexPath path)
{
    return canEditRowAtIndexPath(table, path);
}

// Keeps a dragged row in its own section. A drop over another section sends it back to where it
// started, and a row past the end is pulled in: with 3 calendars a proposed row 5 becomes 2. The
// check on count avoids 0 - 1 wrapping around in unsigned arithmetic.
IndexPath KPCalendarsViewController::targetIndexPathForMove(TableView&, IndexPath from, IndexPath proposed)
{
    if (proposed.section != from.section)
        return from;
    size_t count = m_calendarGroups[from.section]->calendars().size();
    return IndexPath { from.section, std::min(proposed.row, count ? count - 1 : 0) };
}

void KPCalendarsViewController::moveRowAtIndexPath(TableView&, IndexPath from, IndexPath to)
{
    moveCalendarFromIndexPath(from, to);
}

// Changes the group first, since updateCalendarDisplayOrders takes the new numbers from the order
// of the calendars in it. The selection comes last because the selected list may now be in another
// row.
void KPCalendarsViewController::moveCalendarFromIndexPath(IndexPath from, IndexPath to)
{
    if (from.section != to.section)
        return;
    RefPtr<KPCalendar> calendar = calendarAtIndexPath(from);
    if (!calendar)
        return;
    m_calendarGroups[from.section]->moveCalendar(*calendar, to.row);
    updateCalendarDisplayOrders();
    restoreSelectedCalendar();
}

// Numbers the lists and the templates from 0 by their place in the group, each section on its own,
// and saves just those whose number changed. With A, B, C at 0, 1, 2, swapping B and C gives two
// saves, while moving C to the front gives three. Custom calendars keep their order values.
void KPCalendarsViewController::updateCalendarDisplayOrders()
{
    if (!m_remindersDataSource)
        return;
    bool failed = false;
    String lastError;
    for (size_t section : { size_t(REMINDER_GROUP_INDEX_LDEFAULT), size_t(REMINDER_GROUP_INDEX_TEMPLATES) }) {
        int32_t order = 0;
        for (const auto& calendar : m_calendarGroups[section]->calendars()) {
            if (calendar->displayOrder() != order) {
                calendar->setDisplayOrder(order);
                // The callback writes to locals by reference, so it must run before saveCalendar
                // returns. A failure does not stop the loop: each error is logged here, and the
                // last one is shown once at the end.
                m_remindersDataSource->saveCalendar(*calendar, [&](const String& error) {
                    Log::write(format("Failed to update display order for calendar: %@", { error }));
                    failed = true;
                    lastError = error;
                });
            }
            ++order;
        }
    }
    // The format is empty because the errors are already in the log.
    if (failed)
        storeFailed({}, lastError);
}

// Logs the error unless the format is empty, shows it, and has the groups rebuilt from the data
// source, as the rows may show a change that was not stored.
void KPCalendarsViewController::storeFailed(const String& logFormat, const String& error)
{
    if (!logFormat.isEmpty())
        Log::write(format(logFormat, { error }));
    UIAlertControllerExtended::showWithTitle(defaultTitle(), error);
    postRefresh();
}

void KPCalendarsViewController::didSelectRowAtIndexPath(TableView&, IndexPath path)
{
    RefPtr<KPCalendar> calendar = calendarAtIndexPath(path);
    // A tap on the placeholder row starts a new list or template, depending on the section; in the
    // custom section it does nothing.
    if (!calendar) {
        if (path.section == size_t(REMINDER_GROUP_INDEX_LDEFAULT))
            newCalendar();
        else if (path.section == size_t(REMINDER_GROUP_INDEX_TEMPLATES))
            newTemplate();
        return;
    }
    // With both columns showing, tapping the open list again keeps its reminders screen as it is.
    // In one column the tap must go through: after going back, m_selectedCalendar still names the
    // list although its screen is gone.
    if (m_selectedCalendar && showsBothColumns() && m_selectedCalendar->calendarIdentifier() == calendar->calendarIdentifier())
        return;
    setSelectedCalendar(calendar);
    showRemindersForCalendar(calendar, false);
}

void KPCalendarsViewController::selectRow(const KPCalendar& calendar)
{
    // Comparing with the current selection first avoids selecting the same row again on each
    // refresh.
    if (std::optional<IndexPath> path = indexPathForCalendar(calendar)) {
        if (tableView().indexPathForSelectedRow() != path)
            tableView().selectRowAtIndexPath(path, true, TableView::ScrollPosition::None);
    }
}

// Moves the selection and remembers it in the settings, from where showDefaultCalendar reads it
// back. Equality goes by identifier, since a refresh may bring another object for the same list.
// The old row has to be deselected before m_selectedCalendar is overwritten, because it is found
// through it. Rows are marked just when both columns show.
void KPCalendarsViewController::setSelectedCalendar(RefPtr<KPCalendar> calendar)
{
    bool same = (m_selectedCalendar && calendar && m_selectedCalendar->calendarIdentifier() == calendar->calendarIdentifier())
        || (!m_selectedCalendar && !calendar);
    if (same)
        return;
    if (showsBothColumns()) {
        if (m_selectedCalendar) {
            if (std::optional<IndexPath> old = indexPathForCalendar(*m_selectedCalendar))
                tableView().deselectRowAtIndexPath(*old, true);
        }
        if (calendar)
            selectRow(*calendar);
    }
    m_selectedCalendar = std::move(calendar);
    KPSettings::getInstance().setSelectedCalendarIdentifier(m_selectedCalendar ? m_selectedCalendar->calendarIdentifier() : String());
}

// Brings table and detail back in line after the rows changed. If the selected list is still in
// the groups its row is selected again; if not, the selection is dropped and the detail shows the
// placeholder. In one column it does nothing, so callers there must clear m_selectedCalendar
// themselves.
void KPCalendarsViewController::restoreSelectedCalendar()
{
    if (!m_selectedCalendar || !showsBothColumns())
        return;
    if (indexPathForCalendar(*m_selectedCalendar)) {
        selectRow(*m_selectedCalendar);
        return;
    }
    if (std::optional<IndexPath> selected = tableView().indexPathForSelectedRow())
        tableView().deselectRowAtIndexPath(*selected, false);
    // Cleared directly and not through setSelectedCalendar, so the identifier kept in the settings
    // stays.
    m_selectedCalendar = nullptr;
    showDetail(noCalendarSelectedViewController());
}

// Registers the screen with the storyboard on first use; hasScreen keeps later calls from
// registering it again.
RefPtr<ViewController> KPCalendarsViewController::noCalendarSelectedViewController()
{
    RefPtr<Storyboard> storyboard = Storyboard::named("Utility");
    if (!storyboard->hasScreen(noCalendarSelectedScreenIdentifier))
        storyboard->registerScreen(noCalendarSelectedScreenIdentifier, [] { return make<KPNoCalendarSelectedViewController>(); });
    return storyboard->instantiateViewControllerWithIdentifier(noCalendarSelectedScreenIdentifier);
}

RefPtr<ViewController> KPCalendarsViewController::remindersViewControllerForCalendar(const RefPtr<KPCalendar>& calendar)
{
    if (!calendar)
        return nullptr;
    return KPRemindersViewController::controllerForCalendar(calendar, m_remindersDataSource);
}

void KPCalendarsViewController::showDetail(RefPtr<ViewController> screen)
{
    if (!screen)
        return;
    RefPtr<SplitViewController> split = splitViewController();
    if (!split)
        return;
    split->showDetailViewController(screen);
}

// Builds the reminders screen and places it according to the layout: pushed onto this screen's own
// stack without a split, handed to a collapsed split as it is, or wrapped in a new navigation
// controller when both columns show. Does nothing while the lists section is empty, even for a
// template or a custom calendar.
void KPCalendarsViewController::showRemindersForCalendar(const RefPtr<KPCalendar>& calendar, bool createNewReminderWhenAppears)
{
    if (m_calendarGroups[REMINDER_GROUP_INDEX_LDEFAULT]->calendars().empty())
        return;
    RefPtr<ViewController> screen = remindersViewControllerForCalendar(calendar);
    if (!screen)
        return;
    // Must be requested before the screen is shown, as it takes effect when the screen appears.
    if (createNewReminderWhenAppears) {
        if (auto* reminders = dynamic_cast<KPRemindersViewController*>(screen.get()))
            reminders->createNewReminderWhenAppears();
    }
    if (!showsBothColumns() && navigationController() && !splitViewController()) {
        navigationController()->pushViewController(screen, true);
        return;
    }
    // A collapsed split pushes the screen itself onto the lists' stack; beside the lists it has a stack
    // of its own, with large titles.
    if (!showsBothColumns()) {
        showDetail(screen);
        return;
    }
    auto navigation = NavigationController::create(screen);
    navigation->navigationBar().setPrefersLargeTitles(true);
    showDetail(navigation);
}

void KPCalendarsViewController::showDefaultCalendar()
{
    // Taken and cleared before the early returns, so a requested list is used for one attempt at
    // most and cannot open unexpectedly later.
    String identifier = m_calendarIdentifierToSelect;
    m_calendarIdentifierToSelect = {};
    RefPtr<NavigationController> navigation = navigationController();
    // If another screen has been opened on top during the delay, it is left in place.
    if (navigation && navigation->topViewController().get() != this)
        return;
    if (!m_remindersDataSource)
        return;
    // The requested identifier wins over the stored one. If the one chosen matches no calendar,
    // the default list is next; a requested but unknown identifier does not fall back to the
    // stored one.
    if (identifier.isEmpty()) {
        Value stored = KPSettings::getInstance().selectedCalendarIdentifier();
        identifier = stored.isNull() ? String() : stored.description();
    }
    RefPtr<KPCalendar> found;
    if (!identifier.isEmpty()) {
        for (const auto& calendar : m_remindersDataSource->allCalendars()) {
            if (calendar->calendarIdentifier() == identifier) {
                found = calendar;
                break;
            }
        }
    }
    if (!found)
        found = m_remindersDataSource->defaultCalendar();
    // A store without lists makes its default list when asked for it: the rows show it first.
    if (found && !indexPathForCalendar(*found))
        refresh();
    if (!found) {
        if (showsBothColumns())
            showDetail(noCalendarSelectedViewController());
        return;
    }
    showRemindersForCalendar(found, false);
    setSelectedCalendar(found);
}

// Asks isViewLoaded first, so the table is not touched while there is no view. The cast is needed
// because tableView() is not const; nothing is changed through it.
bool KPCalendarsViewController::isEditing() const
{
    return isViewLoaded() && const_cast<KPCalendarsViewController*>(this)->tableView().isEditing();
}

void KPCalendarsViewController::setEditing(bool editing)
{
    tableView().setEditing(editing, true);
    // The Edit and Done buttons are separate system items, so the button is replaced on each
    // change and needs its identifier set again.
    auto button = BarButtonItem::withSystemItem(editing ? BarButtonItem::SystemItem::Done : BarButtonItem::SystemItem::Edit,
        KPScreenCalls::senderAction(*this, &KPCalendarsViewController::toggleEditing));
    button->setAccessibilityIdentifier("btnEdit");
    navigationItem().setRightBarButtonItem(button);
    for (const auto& cell : tableView().visibleCells()) {
        if (auto* row = dynamic_cast<KPTemplateCell*>(cell.get()))
            row->setEditMode(editing);
    }
    if (!editing)
        restoreSelectedCalendar();
}

void KPCalendarsViewController::toggleEditing()
{
    setEditing(!isEditing());
}

// The actions hold the screen weakly but the calendar strongly, so they still know their list if
// the groups are rebuilt while the row is open. done is called as soon as the prompt or menu has
// been requested, without waiting for the answer, so true does not mean the list was deleted.
std::vector<RefPtr<ContextualAction>> KPCalendarsViewController::trailingSwipeActionsForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<KPCalendar> calendar = calendarAtIndexPath(path);
    if (!calendar || !canEditRowAtIndexPath(table, path))
        return {};
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    auto remove = ContextualAction::create(ContextualAction::Style::Destructive, "Delete", [weak, calendar](ContextualAction&, std::function<void(bool)> done) {
        if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
            screen->deleteCalendarWithPrompt(calendar);
        if (done)
            done(true);
    });
    auto more = ContextualAction::create(ContextualAction::Style::Normal, "More...", [weak, calendar](ContextualAction&, std::function<void(bool)> done) {
        if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
            screen->showContextMenuForCalendar(calendar);
        if (done)
            done(true);
    });
    more->setBackgroundColor(Color::create(0.5, 0.5, 1.0, 1.0));
    return { remove, more };
}

void KPCalendarsViewController::willBeginEditingRowAtIndexPath(TableView& table, IndexPath path)
{
    if (auto* row = dynamic_cast<KPTemplateCell*>(table.cellForRowAtIndexPath(path).get()))
        row->setEditMode(true);
}

void KPCalendarsViewController::didEndEditingRowAtIndexPath(TableView& table, IndexPath path)
{
    // When a swipe closes while the whole table is being edited, the row has to stay in edit mode,
    // so the table's state is used here and not false.
    if (auto* row = dynamic_cast<KPTemplateCell*>(table.cellForRowAtIndexPath(path).get()))
        row->setEditMode(table.isEditing());
}

void KPCalendarsViewController::showContextMenuForCalendar(const RefPtr<KPCalendar>& calendar)
{
    auto sheet = AlertController::create({}, {}, AlertController::Style::ActionSheet);
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    // Turns a method of this class into an alert handler that calls it with the calendar, provided
    // the screen still exists. Methods used with it must take a single const RefPtr<KPCalendar>&.
    auto call = [weak, calendar](void (KPCalendarsViewController::*method)(const RefPtr<KPCalendar>&)) {
        return [weak, calendar, method](AlertAction&) {
            if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
                (screen.get()->*method)(calendar);
        };
    };
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    sheet->addAction(AlertAction::create("Edit...", AlertAction::Style::Default, call(&KPCalendarsViewController::editCalendar)));
    if (calendar->calendarType() == 3)
        sheet->addAction(AlertAction::create("Create List", AlertAction::Style::Default, call(&KPCalendarsViewController::createCalendarForTemplateWithPrompt)));
    else
        sheet->addAction(AlertAction::create("Copy as Template", AlertAction::Style::Default, call(&KPCalendarsViewController::createTemplateForCalendar)));
    sheet->addAction(AlertAction::create("Delete", AlertAction::Style::Destructive, call(&KPCalendarsViewController::deleteCalendarWithPrompt)));
    sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
    presentViewController(sheet, true);
    // Next to the row it is about.
    std::optional<IndexPath> path = indexPathForCalendar(*calendar);
    // The row is looked up again by calendar, because it may have moved since the swipe. It can be
    // null, and then no source is set on the popover.
    RefPtr<TableViewCell> row = path ? tableView().cellForRowAtIndexPath(*path) : nullptr;
    if (PopoverPresentationController* popover = sheet->popoverPresentationController(); popover && row) {
        popover->setSourceView(row.get());
        popover->setSourceRect(row->bounds());
    }
}

void KPCalendarsViewController::deleteCalendarWithPrompt(const RefPtr<KPCalendar>& calendar)
{
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    UIAlertControllerExtended::showQuestionWithTitle(defaultTitle(),
        format("Are you sure you want to delete the '%@' list and all its reminders?", { calendar->title() }),
        [weak, calendar](AlertController&, int32_t answer) {
            RefPtr<KPCalendarsViewController> screen = weak.strongRef();
            if (screen && answer == calendarsAnswerYes)
                screen->deleteCalendar(calendar);
        },
        calendarsQuestionYesNo);
}

void KPCalendarsViewController::deleteCalendar(const RefPtr<KPCalendar>& calendar)
{
    // The path is taken while the calendar is still in its group; after removeCalendar it could
    // not be found, yet the table needs it.
    std::optional<IndexPath> path = indexPathForCalendar(*calendar);
    if (!path || !m_remindersDataSource)
        return;
    String failure;
    bool deleted = m_remindersDataSource->deleteCalendar(*calendar, [&](const String& error) { failure = error; });
    // Success needs both a true result and no reported error. If the store fails without a
    // message, a general text is shown in its place.
    if (!deleted || !failure.isEmpty()) {
        storeFailed("Failed to delete calendar: %@", failure.isEmpty() ? String("The list could not be deleted.") : failure);
        return;
    }
    KPCalendarGroup& group = *m_calendarGroups[path->section];
    group.removeCalendar(*calendar);
    // The group is changed before the table, whose row count must agree with it. Going from 3
    // lists to 2 removes a row, but from 1 to 0 the count stays 1, so the row is reloaded and
    // turns into the placeholder.
    if (group.calendars().empty())
        tableView().reloadRowsAtIndexPaths({ *path });
    else
        tableView().deleteRowsAtIndexPaths({ *path });
    // The open list gone, the detail shows the placeholder in place of its reminders.
    restoreSelectedCalendar();
    // Needed in one column, where restoreSelectedCalendar returns early and would leave the
    // deleted list selected.
    if (m_selectedCalendar && m_selectedCalendar->calendarIdentifier() == calendar->calendarIdentifier())
        m_selectedCalendar = nullptr;
    // Closes the gap: after deleting the middle of 0, 1, 2 the remaining orders are 0 and 2, and
    // the last is saved as 1.
    updateCalendarDisplayOrders();
}

void KPCalendarsViewController::createTemplateForCalendar(const RefPtr<KPCalendar>& calendar)
{
    if (!m_remindersDataSource)
        return;
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    // The result is handled on the main run loop, whichever thread the callback runs on, because
    // addCalendar changes the table.
    m_remindersDataSource->copyCalendarAsTemplate(*calendar, [weak](RefPtr<KPCalendar> made, const String& error) {
        RunLoop::main().post([weak, made, error] {
            RefPtr<KPCalendarsViewController> screen = weak.strongRef();
            if (!screen)
                return;
            if (!made) {
                screen->storeFailed("Failed to save calendar: %@", error);
                return;
            }
            screen->addCalendar(made, false);
        });
    }, false);
}

// Asks about merging just when a list of the same title exists; otherwise the list is created
// straight away. Titles are compared exactly, and among the lists alone, not the templates or
// custom calendars.
void KPCalendarsViewController::createCalendarForTemplateWithPrompt(const RefPtr<KPCalendar>& templateCalendar)
{
    bool exists = false;
    for (const auto& list : m_calendarGroups[REMINDER_GROUP_INDEX_LDEFAULT]->calendars())
        exists = exists || list->title() == templateCalendar->title();
    if (!exists) {
        createCalendarForTemplate(templateCalendar, false);
        return;
    }
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    UIAlertControllerExtended::showQuestionWithTitle(defaultTitle(),
        format("The '%@' list already exists. Would you like to merge it?\n\nIf you choose NO - a new list will be created instead.",
            { templateCalendar->title() }),
        [weak, templateCalendar](AlertController&, int32_t answer) {
            if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
                screen->createCalendarForTemplate(templateCalendar, answer == calendarsAnswerYes);
        },
        calendarsQuestionYesNo);
}

void KPCalendarsViewController::createCalendarForTemplate(const RefPtr<KPCalendar>& templateCalendar, bool merge)
{
    if (!m_remindersDataSource)
        return;
    // The progress view is made on first use and kept for later runs. It must exist before the
    // thread starts, since the completion hides it without a check.
    if (!m_progress)
        m_progress = KPProgress::progressWithUserInterfaceStyle(0);
    m_progress->setTitle(format("Creating '%@' list...", { templateCalendar->title() }));
    m_progress->show();
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    RefPtr<KPRemindersDataSource> dataSource = m_remindersDataSource;
    // Creating the list runs on its own thread so the interface stays responsive. The thread holds
    // the data source and the template by strong references, as it is detached and may outlive the
    // screen, which it knows just weakly.
    std::thread([weak, dataSource, templateCalendar, merge] {
        dataSource->createCalendarFromTemplate(*templateCalendar, [weak](RefPtr<KPCalendar> made, const String& error) {
            RunLoop::main().post([weak, made, error] {
                RefPtr<KPCalendarsViewController> screen = weak.strongRef();
                if (!screen)
                    return;
                screen->m_progress->hide();
                if (!made) {
                    screen->storeFailed("Failed to save calendar: %@", error);
                    return;
                }
                // After a merge the result can be a list that already has a row, so it is selected
                // and opened. Adding it again would show it twice.
                if (screen->m_calendarGroups[REMINDER_GROUP_INDEX_LDEFAULT]->indexOfCalendar(*made)) {
                    screen->setSelectedCalendar(made);
                    screen->showRemindersForCalendar(made, false);
                } else {
                    screen->addCalendar(made, false);
                }
                if (screen->m_reminderCounterService)
                    screen->m_reminderCounterService->refresh();
            });
        }, merge);
    }).detach();
}

// Appends the calendar to its section, numbers it, updates the table, then selects and opens it.
// The group must change first: the order numbers, the path of the last row and the table's row
// count are all read from it. A third list gets order 2 and row 2.
void KPCalendarsViewController::addCalendar(const RefPtr<KPCalendar>& calendar, bool beginEditNewReminder)
{
    std::optional<size_t> section = calendarGroupForType(calendar->calendarType());
    if (!section)
        return;
    KPCalendarGroup& group = *m_calendarGroups[*section];
    group.addCalendar(calendar);
    updateCalendarDisplayOrders();
    IndexPath path { *section, group.calendars().size() - 1 };
    // The first calendar of a section takes over the placeholder row, so the count stays 1 and the
    // row is reloaded; from the second on a row is inserted.
    if (group.calendars().size() == 1)
        tableView().reloadRowsAtIndexPaths({ path });
    else
        tableView().insertRowsAtIndexPaths({ path });
    tableView().scrollToRowAtIndexPath(path, TableView::ScrollPosition::None, true);
    setSelectedCalendar(calendar);
    showRemindersForCalendar(calendar, beginEditNewReminder);
}

// The new list goes to the editor without being added to the groups. That happens in
// calendarEditorFinished once it is saved, so cancelling leaves the table unchanged.
void KPCalendarsViewController::newCalendar()
{
    if (m_remindersDataSource)
        editCalendar(m_remindersDataSource->newCalendar());
}

void KPCalendarsViewController::newTemplate()
{
    if (m_remindersDataSource)
        editCalendar(m_remindersDataSource->newTemplate());
}

// Serves new and existing calendars alike; isNew and the type just choose the title. The calendar
// and the delegate are set before presenting, as the result comes back through
// calendarEditorFinished.
void KPCalendarsViewController::editCalendar(const RefPtr<KPCalendar>& calendar)
{
    if (!calendar)
        return;
    auto editor = KPCalendarEditor::newInstance();
    bool isNew = calendar->isNew();
    if (calendar->calendarType() == 3)
        editor->setTitle(isNew ? "New Template" : "Edit Template");
    else
        editor->setTitle(isNew ? "New List" : "Edit List");
    editor->setCalendar(calendar);
    editor->setCalendarEditorDelegate(this);
    KPNavigationController::presentViewController(editor, RefPtr<ViewController>(this), true);
}

void KPCalendarsViewController::calendarEditorFinished(KPCalendarEditor& editor, bool saved)
{
    RefPtr<KPCalendar> calendar = editor.calendar();
    if (!saved || !calendar || !m_remindersDataSource)
        return;
    // Asked before saving, because once stored the calendar would no longer count as new and would
    // be looked up as an existing row.
    bool isNew = calendar->isNew();
    String failure;
    bool stored = m_remindersDataSource->saveCalendar(*calendar, [&](const String& error) { failure = error; });
    if (!stored || !failure.isEmpty()) {
        storeFailed("Failed to save calendar: %@", failure.isEmpty() ? String("The list could not be saved.") : failure);
        return;
    }
    // A new calendar is added and opened ready for its first reminder. An existing one keeps its
    // place, so reloading its row is enough, and the selection is then set again.
    if (isNew) {
        addCalendar(calendar, true);
        return;
    }
    if (std::optional<IndexPath> path = indexPathForCalendar(*calendar))
        tableView().reloadRowsAtIndexPaths({ *path });
    restoreSelectedCalendar();
}

// The reminder goes to the store's default list, not to the one selected. Nothing happens if that
// list has no row in the table.
void KPCalendarsViewController::doAddReminder()
{
    if (!m_ready || !m_remindersDataSource)
        return;
    RefPtr<KPCalendar> calendar = m_remindersDataSource->defaultCalendar();
    std::optional<IndexPath> path = calendar ? indexPathForCalendar(*calendar) : std::nullopt;
    if (!path)
        return;
    tableView().selectRowAtIndexPath(path, true, TableView::ScrollPosition::None);
    showRemindersForCalendar(calendar, true);
}

void KPCalendarsViewController::doAddCalendar()
{
    if (!m_ready)
        return;
    auto sheet = AlertController::create({}, {}, AlertController::Style::ActionSheet);
    WeakPtr<KPCalendarsViewController> weak { RefPtr<KPCalendarsViewController>(this) };
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    sheet->addAction(AlertAction::create("Add List", AlertAction::Style::Default, [weak](AlertAction&) {
        if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
            screen->newCalendar();
    }));
    sheet->addAction(AlertAction::create("Add Template", AlertAction::Style::Default, [weak](AlertAction&) {
        if (RefPtr<KPCalendarsViewController> screen = weak.strongRef())
            screen->newTemplate();
    }));
    sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
    presentViewController(sheet, true);
    // The popover controller is fetched after presenting, and may be null; when there is one, it
    // points at the toolbar's current add button.
    if (PopoverPresentationController* popover = sheet->popoverPresentationController())
        popover->setBarButtonItem(m_btnAddCalendar);
}
