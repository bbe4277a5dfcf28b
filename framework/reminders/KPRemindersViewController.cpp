/*
 * Shows a list's reminders as a table of groups, each with an add row at its end, and turns what
 * is typed, tapped or chosen into changes of KPReminder objects. Changes pass through
 * m_remindersViewGroupDataSource, whose update block is then run on the table. While
 * m_editedReminderCell is set, refreshes wait, and property changes go to that cell and are saved
 * when its entry ends. Runs of actions are handed to the action performer and come back through
 * performEnded, matched to their reminder by the action's uid under m_runsLock. What they change
 * is posted to the main run loop.
 */
#include "reminders/KPRemindersViewController.h"

#include "core/NeverDestroyed.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "runtime/Log.h"
#include "model/KPAction.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPInitializationAction.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPReminderActionSuggestion.h"
#include "reminders/KPReminderActionSuggestionKeyboardKeyAction.h"
#include "reminders/KPReminderActionsKeyboard.h"
#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderDueDateKeyboardKeyAction.h"
#include "reminders/KPReminderKeyboardKeyAction.h"
#include "reminders/KPReminderPriorityKeyboardKeyAction.h"
#include "reminders/KPReminderPropertyKeyboardKeyAction.h"
#include "reminders/KPReminderRelativeDueDateKeyboardKeyAction.h"
#include "reminders/KPReminderTagKeyboardKeyAction.h"
#include "reminders/KPReminderCell.h"
#include "reminders/KPReminderGroup.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPReminderUtils.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPRemindersPalette.h"
#include "loop/RunLoop.h"
#include "runtime/Array.h"
#include "text/AttributedString.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "services/KPContextMenuAction.h"
#include "services/KPContextMenuActionGroup.h"
#include "services/KPContextMenuController.h"
#include "services/KPFeedbackSupport.h"
#include "services/KPLocationManager.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "tasks/interaction/KPTask_EnterDate.h"
#include "tasks/personal/KPTask_ChooseLocation.h"
#include "tasks/personal/KPTask_GetLocation.h"
#include "text/TextAttributes.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/ContextualAction.h"
#include "ui/Label.h"
#include "ui/TableViewHeaderFooterView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/SegmentedControl.h"
#include "ui/Storyboard.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/TextView.h"
#include "services/KPBundleImage.h"
#include "utilities/KPLocation.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSDateExtended.h"
#include "runtime/Clock.h"
#include "runtime/Set.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "utilities/UIImageExtended.h"
#include "utilities/UIStoryboardOrvexFramework.h"
#include "viewers/KPChooserView.h"
#include <algorithm>
#include <unicode/uchar.h>
#include <mutex>

using namespace Orvex;

// The screen hands itself to the action performer as a plain Object, so the conformance to the
// performer's delegate protocol is declared with the class.
ORVEX_DEFINE_CLASS(KPRemindersViewController, b.conforms(KPActionPerformerDelegate::protocolName))

namespace {

// Seconds between two looks for reminders that became overdue while the screen is shown.
constexpr double overdueCheckInterval = 60;
// Seconds between two attempts at a refresh that an open entry holds back.
constexpr double deferredRefreshInterval = 2.0;
// Seconds to wait after a prompt's answer before the paused entry takes the focus again.
constexpr double resumeEditingDelay = 0.75;
// Links the cells' title fields to their keyboard: viewDidLoad sets the keyboard type for this
// tag, and cellForRowAtIndexPath puts the tag on the title field of each cell it hands out.
constexpr int64_t reminderTitleTag = 1;
constexpr int64_t reminderKeyboardType = 5;
constexpr const char* keyboardDidShowNotification = "UIKeyboardDidShowNotification";
constexpr const char* keyboardWillShowNotification = "UIKeyboardWillShowNotification";
constexpr const char* keyboardDidHideNotification = "UIKeyboardDidHideNotification";

// One presenter serves every screen of this class. As a local static it is constructed on first
// use, so it can be set at any time, before the first screen exists too; until then it is empty,
// and editReminder tests it before the call.
KPRemindersViewController::ReminderEditorPresenter& reminderEditorPresenter()
{
    static KPRemindersViewController::ReminderEditorPresenter presenter;
    return presenter;
}

KPRemindersViewController::CalendarEditorPresenter& calendarEditorPresenter()
{
    static KPRemindersViewController::CalendarEditorPresenter presenter;
    return presenter;
}

RefPtr<Image> barImage(const char* name)
{
    return KPBundleImage::named(name);
}

// A missing image or colour gives the image back as it came, null included, so callers can pass on
// what a group or a list has without checks of their own.
RefPtr<Image> tinted(const RefPtr<Image>& image, const RefPtr<Color>& color)
{
    if (!image || !color)
        return image;
    return UIImageExtended::imageWithTintColor(*image, *color);
}

// The cast gives null for a value that holds another kind of object, so a caller needs only one
// check.
RefPtr<KPReminder> reminderOf(const Value& value)
{
    return RefPtr<KPReminder>(dynamic_cast<KPReminder*>(value.object()));
}

// The same reminder may be held as two different objects, for instance after the store was read
// again, so equality counts as well as identity.
bool sameReminder(const KPReminder& a, const KPReminder& b)
{
    return &a == &b || a.isEqual(b);
}

} // namespace

KPRemindersViewController::KPRemindersViewController()
    : KPTableViewEditor(TableView::Style::Plain)
{
}

KPRemindersViewController::~KPRemindersViewController()
{
    // The delegate is cleared only while it is still this screen: a grouping that was since given
    // to another screen keeps its new delegate.
    if (m_remindersViewGroupDataSource && m_remindersViewGroupDataSource->delegate() == this)
        m_remindersViewGroupDataSource->setDelegate(nullptr);
    // The delegate goes before the wait, so that a computation which ends during the wait does not
    // report to a screen that is half destroyed.
    if (m_reminderActionSuggestions) {
        m_reminderActionSuggestions->setDelegate(nullptr);
        // A computation reads the store and the catalogue: a process whose screens are gone has none
        // under way while it tears them down.
        m_reminderActionSuggestions->waitForComputations();
    }
    m_refreshTimer.invalidate();
    m_overdueRefreshTimer.invalidate();
}

RefPtr<KPRemindersViewController> KPRemindersViewController::newInstance()
{
    // The screen is registered under its identifier once per process, on the first call; a second
    // thread arriving meanwhile waits in call_once until the registration is done, so the lookup
    // below finds it.
    static std::once_flag once;
    std::call_once(once, [] {
        UIStoryboardOrvexFramework::utilityStoryboard()->registerScreen(
            "remindersViewController", [] { return make<KPRemindersViewController>(); });
    });
    RefPtr<ViewController> screen
        = UIStoryboardOrvexFramework::utilityStoryboard()->instantiateViewControllerWithIdentifier("remindersViewController");
    return RefPtr<KPRemindersViewController>(dynamic_cast<KPRemindersViewController*>(screen.get()));
}

// Builds a screen ready to be shown. A null calendar is allowed and gives an empty name and layout
// 0. The name goes to the navigation item while the screen's own title stays empty, which is why
// remindersViewGroupDataSourceFailed falls back on the navigation item for its alert.
RefPtr<KPRemindersViewController> KPRemindersViewController::controllerForCalendar(
    const RefPtr<KPCalendar>& calendar, const RefPtr<KPRemindersDataSource>& store)
{
    RefPtr<KPRemindersViewController> screen = newInstance();
    screen->setTitle(String());
    screen->navigationItem().setTitle(calendar ? calendar->title() : String());
    // The grouping gets its list and layout before it is handed to the screen, so the first
    // refresh, which viewWillAppear makes, already works with both.
    auto grouping = KPRemindersViewGroupDataSource::groupDataSourceWith(store, screen.get());
    grouping->setCalendar(calendar);
    grouping->setCalendarLayout(calendar ? calendar->calendarLayout() : 0);
    screen->setRemindersViewGroupDataSource(grouping);
    return screen;
}

void KPRemindersViewController::setReminderEditorPresenter(ReminderEditorPresenter presenter)
{
    reminderEditorPresenter() = std::move(presenter);
}

void KPRemindersViewController::setCalendarEditorPresenter(CalendarEditorPresenter presenter)
{
    calendarEditorPresenter() = std::move(presenter);
}

// Before the first appearance the grouping is only stored, as viewWillAppear loads it then;
// afterwards a new one is loaded at once. Null is accepted and leaves the table without sections.
void KPRemindersViewController::setRemindersViewGroupDataSource(RefPtr<KPRemindersViewGroupDataSource> grouping)
{
    m_remindersViewGroupDataSource = std::move(grouping);
    if (m_remindersViewGroupDataSource)
        m_remindersViewGroupDataSource->setDelegate(this);
    if (m_appeared)
        refresh();
}

// Sets the filter without applying it: the rows stay as they are until the next refresh, which
// reads m_tags.
void KPRemindersViewController::setTags(std::set<String> tags)
{
    if (tags != m_tags)
        m_tags = std::move(tags);
}

// Null has two meanings here: there is no grouping yet, or the grouping was made without a list.
RefPtr<KPCalendar> KPRemindersViewController::calendar() const
{
    return m_remindersViewGroupDataSource ? m_remindersViewGroupDataSource->calendar() : nullptr;
}

// Screen life.

void KPRemindersViewController::viewDidLoad()
{
    KPTableViewEditor::viewDidLoad();
    // The type is bound to the tag rather than to a field, so it holds for the title fields of
    // cells that are made later.
    setKeyboardTypeForTag(reminderTitleTag, reminderKeyboardType);
    TableView& table = tableView();
    table.setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    table.setSeparatorColor(nullptr);
    // The reminders chosen for the bulk actions are kept in m_selectedReminders and shown by the
    // cells' own check marks, not by the table's selection.
    table.setAllowsSelection(false);
    table.setDataSource(this);
    table.setDelegate(this);
    table.registerCell(KPReminderCell::reuseIdentifier, [] { return make<KPReminderCell>(); });
    m_selectedReminders.clear();
    {
        // The map of runs is also read and changed in performEnded, which need not be called on
        // the main thread, so even this reset takes the lock.
        std::lock_guard lock(m_runsLock);
        m_remindersByActionID.clear();
    }
    // The button and the observers made below are owned by this screen and keep their handlers. A
    // strong reference in a handler would close a cycle, and the screen would never be released.
    WeakPtr<KPRemindersViewController> weakSelf(this);
    if (!m_btnDone) {
        m_btnDone = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [weakSelf](BarButtonItem&) {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->doDone();
        });
        m_btnDone->setAccessibilityIdentifier("layoutDone");
    }
    UIBarButtonItemExtended::setAltHidden(*m_btnDone, true);
    auto& center = NotificationCenter::defaultCenter();
    m_keyboardObservers.clear();
    m_keyboardObservers.push_back(center.addObserver(keyboardDidShowNotification, [weakSelf](const Notification&) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->keyboardWasShown();
    }));
    m_keyboardObservers.push_back(center.addObserver(keyboardWillShowNotification, [weakSelf](const Notification&) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->keyboardWillShow();
    }));
    m_keyboardObservers.push_back(center.addObserver(keyboardDidHideNotification, [weakSelf](const Notification&) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->keyboardDidHide();
    }));
    // The suggestions exist only from here on, so methods that can run without a loaded view, such
    // as the destructor, test the pointer first.
    m_reminderActionSuggestions = KPReminderActionSuggestions::actionSuggestions();
    m_reminderActionSuggestions->setDelegate(this);
    setupToolbarItems();
    setupRightBarButtonItems();
}

void KPRemindersViewController::viewWillAppear(bool animated)
{
    KPTableViewEditor::viewWillAppear(animated);
    // The first load is made here, whichever grouping was set before. Setting m_appeared
    // afterwards makes setRemindersViewGroupDataSource load later groupings by itself.
    if (!m_appeared)
        refresh();
    m_appeared = true;
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
    drawLargeTitleInListColor();
    observeStore();
    RefPtr<KPCalendar> calendar = this->calendar();
    // A list that depends on the location changes with each new position. The location manager is
    // resumed for it, and the newLocation notification then makes handelNotification refresh the
    // list.
    if (calendar && calendar->dependsOnLocation()) {
        if (RefPtr<KPLocationManager> manager = KPLocationManager::locationManager())
            manager->resume();
    }
}

void KPRemindersViewController::viewDidAppear(bool animated)
{
    KPTableViewEditor::viewDidAppear(animated);
    // A new reminder asked for before the screen was on view is started here, where the table can
    // scroll and give a cell the focus. The flag is cleared first, so coming back to the screen
    // does not start another one.
    if (m_createNewReminderWhenAppears) {
        m_createNewReminderWhenAppears = false;
        newReminder();
    }
    // The old timer is stopped before the new one starts; two appearances without a disappearance
    // between them would otherwise leave two repeating timers, and only the second could still be
    // stopped.
    m_overdueRefreshTimer.invalidate();
    m_overdueRefreshTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(overdueCheckInterval), true, [weakSelf = WeakPtr<KPRemindersViewController>(this)] {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->checkOverdueReminders();
    });
}

void KPRemindersViewController::viewWillDisappear(bool animated)
{
    KPTableViewEditor::viewWillDisappear(animated);
    // The repeating timer holds the screen weakly and would go on firing while the screen is
    // covered, so it is stopped here and started again by viewDidAppear.
    m_overdueRefreshTimer.invalidate();
    stopObserving();
}

void KPRemindersViewController::viewDidDisappear(bool animated)
{
    KPTableViewEditor::viewDidDisappear(animated);
    if (m_reminderActionSuggestions)
        m_reminderActionSuggestions->stopDiscoverySuggestions();
}

void KPRemindersViewController::viewDidUnload()
{
    KPTableViewEditor::viewDidUnload();
    stopObserving();
}

void KPRemindersViewController::observeStore()
{
    // Dropping the old observers first keeps a second appearance from registering the same names
    // twice, which would handle each notification twice. One handler serves all the names, and
    // handelNotification tells them apart.
    m_storeObservers.clear();
    WeakPtr<KPRemindersViewController> weakSelf(this);
    auto handler = [weakSelf](const Notification& notification) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->handelNotification(notification);
    };
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : { "newLocation", NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED, NOTIFICATION_CALENDAR_CHANGED,
             NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND })
        m_storeObservers.push_back(center.addObserver(name, handler));
}

void KPRemindersViewController::stopObserving()
{
    m_storeObservers.clear();
    m_keyboardObservers.clear();
}

void KPRemindersViewController::traitCollectionDidChange(InterfaceStyle previous)
{
    KPTableViewEditor::traitCollectionDidChange(previous);
    InterfaceStyle current = Appearance::currentInterfaceStyle();
    // A refresh under way ends in a reload of the whole table, which draws the rows in the new
    // colours anyway, so nothing is done here then. The same goes for a trait change that leaves
    // the light or dark style as it was.
    if (m_refreshInProgress || current == previous || !isViewLoaded())
        return;
    std::vector<IndexPath> visible = tableView().indexPathsForVisibleRows();
    if (visible.empty())
        return;
    // The paths come from what the table shows now, and the groups may have moved on since. An
    // exception from the reload is logged and goes no further, as it concerns only the redrawing
    // of colours.
    try {
        tableView().reloadRowsAtIndexPaths(visible);
    } catch (const Exception& exception) {
        Log::write("Exception occurred: %@, %@", { exception.description(), exception.userInfo() });
    }
}

// The table.

size_t KPRemindersViewController::numberOfSections(TableView&)
{
    return m_remindersViewGroupDataSource ? m_remindersViewGroupDataSource->reminderGroups().size() : 0;
}

// Each section has one row more than its group has reminders, the add row at the end. A group of
// three has rows 0 to 3; for row 3 reminderAtIndexPath gives null, and this is how the other
// methods recognise the add row.
size_t KPRemindersViewController::numberOfRowsInSection(TableView&, size_t section)
{
    RefPtr<KPReminderGroup> group = reminderGroupAtIndexPath({ section, 0 });
    return group ? group->reminders().size() + 1 : 0;
}

// Only the section of the path counts, so callers that need just the group pass row 0. A section
// past the end gives null, as happens with a path kept from before a refresh that left fewer
// groups.
RefPtr<KPReminderGroup> KPRemindersViewController::reminderGroupAtIndexPath(IndexPath path) const
{
    if (!m_remindersViewGroupDataSource)
        return nullptr;
    const KPReminderGroups& groups = m_remindersViewGroupDataSource->reminderGroups();
    return path.section < groups.size() ? groups[path.section] : nullptr;
}

// Null stands for the add row as well as for a path outside the table.
RefPtr<KPReminder> KPRemindersViewController::reminderAtIndexPath(IndexPath path) const
{
    RefPtr<KPReminderGroup> group = reminderGroupAtIndexPath(path);
    if (!group || path.row >= group->reminders().size())
        return nullptr;
    return group->reminders()[path.row];
}

std::optional<IndexPath> KPRemindersViewController::indexPathForReminder(const KPReminder& reminder) const
{
    return m_remindersViewGroupDataSource ? m_remindersViewGroupDataSource->indexPathForReminder(reminder) : std::nullopt;
}

RefPtr<KPCustomActionIcon> KPRemindersViewController::defaultAddReminderIcon(size_t section) const
{
    RefPtr<KPReminderGroup> group = reminderGroupAtIndexPath({ section, 0 });
    return KPCustomActionIcon::iconWithFileName("746-plus-circle-selected", group ? group->color() : nullptr, nullptr);
}

RefPtr<TableViewCell> KPRemindersViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    // A reused cell still carries its previous row, so the host, the edit state and the reminder
    // are set on every use, with a null reminder for the add row. Cells made while edit mode is on
    // take its state from here.
    RefPtr<TableViewCell> dequeued = table.dequeueReusableCellWithIdentifier(KPReminderCell::reuseIdentifier);
    RefPtr<KPReminderCell> cell(dynamic_cast<KPReminderCell*>(dequeued.get()));
    if (!cell)
        cell = make<KPReminderCell>();
    cell->setHost(this);
    cell->willTransitionToState(m_editing ? KPReminderCell::StateShowingEditControl : KPReminderCell::StateDefault);
    if (RefPtr<KPReminder> reminder = reminderAtIndexPath(path)) {
        cell->setReminder(reminder);
        // The detail button appears only on the table's selected row; tapping it opens the editor
        // through accessoryButtonTappedForRowWithIndexPath.
        std::optional<IndexPath> selected = table.indexPathForSelectedRow();
        cell->setAccessoryType(selected && *selected == path ? TableViewCell::AccessoryType::DetailButton : TableViewCell::AccessoryType::None);
    } else {
        cell->setReminder(nullptr);
        cell->setActionIcon(defaultAddReminderIcon(path.section));
    }
    cell->edtTitle().setTag(reminderTitleTag);
    return cell;
}

String KPRemindersViewController::titleForHeaderInSection(TableView&, size_t section)
{
    RefPtr<KPReminderGroup> group = reminderGroupAtIndexPath({ section, 0 });
    if (!group)
        return {};
    // An attributed title wins over the plain one unless its text is empty. willDisplayHeaderView
    // makes the same choice, and the two have to agree, or the header would be announced with one
    // text and drawn with another.
    if (group->attributedTitle() && !group->attributedTitle()->string().isEmpty())
        return group->attributedTitle()->string();
    return group->title();
}

void KPRemindersViewController::willDisplayHeaderView(TableView&, TableViewHeaderFooterView& header, size_t section)
{
    RefPtr<KPReminderGroup> group = reminderGroupAtIndexPath({ section, 0 });
    if (!group)
        return;
    Label& label = header.textLabel();
    label.setTextColor(group->titleColor());
    // Headers are six points larger than the base size: 14 + 6 = 20.
    label.setFont(KPRemindersPalette::systemFont(KPRemindersPalette::systemFontSize + 6));
    if (group->attributedTitle() && !group->attributedTitle()->string().isEmpty())
        label.setAttributedText(group->attributedTitle());
    else
        label.setText(group->title());
}

// A row on screen is measured by its own cell, so text that is being typed and is not in the
// reminder yet counts towards the height; resizeRowForEditedReminder relies on this. Rows without
// a cell are measured with one spare cell, filled for the purpose, with a null reminder for the
// add row.
std::optional<double> KPRemindersViewController::heightForRowAtIndexPath(TableView& table, IndexPath path)
{
    double width = table.bounds().size.width;
    if (RefPtr<TableViewCell> shown = table.cellForRowAtIndexPath(path)) {
        if (auto* cell = dynamic_cast<KPReminderCell*>(shown.get()))
            return cell->fittingHeight(width);
    }
    if (!m_measuringCell)
        m_measuringCell = make<KPReminderCell>();
    m_measuringCell->setHost(this);
    m_measuringCell->setReminder(reminderAtIndexPath(path));
    double height = m_measuringCell->fittingHeight(width);
    // The spare cell lives as long as the screen, so it is taken off its host between
    // measurements.
    m_measuringCell->setHost(nullptr);
    return height;
}

void KPRemindersViewController::accessoryButtonTappedForRowWithIndexPath(TableView& table, IndexPath path)
{
    auto* cell = dynamic_cast<KPReminderCell*>(table.cellForRowAtIndexPath(path).get());
    // The add row and a row without a cell have nothing to open. The title passed on is the
    // cell's, so text typed but not saved yet reaches the editor.
    if (!cell || !cell->reminder())
        return;
    editReminder(cell->reminder(), path.section, cell->title(), false);
}

// Gives null for a reminder that is not in the groups or whose row is off screen. Callers may then
// leave the change out, as cellForRowAtIndexPath fills the row when it comes into view.
KPReminderCell* KPRemindersViewController::cellForReminder(const KPReminder& reminder) const
{
    if (!isViewLoaded())
        return nullptr;
    std::optional<IndexPath> path = indexPathForReminder(reminder);
    if (!path)
        return nullptr;
    return dynamic_cast<KPReminderCell*>(const_cast<KPRemindersViewController*>(this)->tableView().cellForRowAtIndexPath(*path).get());
}

// The grouping's add, update and delete calls return the table's part of the change as a block. It
// may be empty, and without a loaded view it is not run.
void KPRemindersViewController::runUpdate(const KPRemindersViewGroupDataSource::UpdateBlock& update)
{
    if (update && isViewLoaded())
        update(tableView());
}

// Keeping current.

void KPRemindersViewController::refresh()
{
    // A reload would take the cell away from an open entry, so the refresh is passed to
    // needRefresh, which waits for the entry to end. The two do not call each other in circles:
    // needRefresh calls refresh only when no cell is edited, and refresh calls back only when one
    // is.
    if (m_editedReminderCell) {
        needRefresh();
        return;
    }
    if (!m_remindersViewGroupDataSource)
        return;
    // Stays set until the reload posted below is done; traitCollectionDidChange reads it to leave
    // out a reload of its own.
    m_refreshInProgress = true;
    KPRemindersViewGroupDataSource::Filter filter;
    // A reminder passes when it has at least one of the chosen tags: with home and shop chosen, a
    // reminder tagged only shop is shown. With no tags chosen the filter stays empty. The tags are
    // copied into it, so a later change of m_tags does not reach a filter already in use.
    if (!m_tags.empty()) {
        filter = [tags = m_tags](const KPReminder& reminder) {
            for (const String& tag : reminder.tags()) {
                if (tags.contains(tag))
                    return true;
            }
            return false;
        };
    }
    // The groups are reported through a callback, and the table is touched only in a post to the
    // main loop, whichever thread the callback comes on. A screen released in the meantime is
    // simply skipped.
    WeakPtr<KPRemindersViewController> weakSelf(this);
    m_remindersViewGroupDataSource->refreshWithFilter(std::move(filter), [weakSelf](const KPReminderGroups&) {
        RunLoop::main().post([weakSelf] {
            RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
            if (!self)
                return;
            self->drawLargeTitleInListColor();
            if (self->isViewLoaded())
                self->tableView().reloadData();
            self->m_refreshInProgress = false;
        });
    });
    // The selection does not outlive a refresh. It is cleared as soon as the request is made,
    // without waiting for the new groups, and the toolbar returns to its plain layout with it.
    selectNoneReminders();
}

void KPRemindersViewController::drawLargeTitleInListColor()
{
    RefPtr<NavigationController> navigation = navigationController();
    RefPtr<KPCalendar> calendar = this->calendar();
    if (!navigation || !calendar)
        return;
    // The navigation bar is shared by the screens on its stack, so the colour is set again at each
    // appearance and after each refresh. The present attributes are read first and put back with
    // only the colour changed, which keeps the font.
    TextAttributes attributes = navigation->navigationBar().largeTitleTextAttributes();
    attributes.foregroundColor = calendar->color();
    navigation->navigationBar().setLargeTitleTextAttributes(attributes);
}

void KPRemindersViewController::needRefresh()
{
    // The edited cell and the refresh timer belong to the main thread, so a call from another
    // thread is repeated there instead of reading them here.
    if (!RunLoop::isMainThread()) {
        RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this)] {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->needRefresh();
        });
        return;
    }
    if (!m_editedReminderCell) {
        m_refreshTimer.invalidate();
        refresh();
        return;
    }
    // While a reminder is being typed, the timer looks every two seconds whether the entry has
    // ended, then stops itself and refreshes. Stopping the old timer first joins the requests:
    // three changes during one entry lead to one refresh.
    m_refreshTimer.invalidate();
    m_refreshTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(deferredRefreshInterval), true, [weakSelf = WeakPtr<KPRemindersViewController>(this)] {
        RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
        if (!self || self->m_editedReminderCell)
            return;
        self->m_refreshTimer.invalidate();
        self->refresh();
    });
}

// True means that nothing changed, also when there is no grouping. The loop goes on after the
// first group that reports a change, so that each group gets to check its own reminders.
bool KPRemindersViewController::checkOverdueReminders()
{
    if (!m_remindersViewGroupDataSource)
        return true;
    bool unchanged = true;
    for (const RefPtr<KPReminderGroup>& group : m_remindersViewGroupDataSource->reminderGroups()) {
        if (!group->checkOverdueReminders())
            unchanged = false;
    }
    if (!unchanged)
        needRefresh();
    return unchanged;
}

// Goes by the lists of the reminders shown rather than by calendar(), so a screen that gathers
// reminders from several lists depends on each list that has a reminder in it.
bool KPRemindersViewController::dependsOnCalendar(const KPCalendar& calendar) const
{
    if (!m_remindersViewGroupDataSource)
        return false;
    for (const RefPtr<KPReminderGroup>& group : m_remindersViewGroupDataSource->reminderGroups()) {
        for (const RefPtr<KPReminder>& reminder : group->reminders()) {
            RefPtr<KPCalendar> list = reminder->calendar();
            if (list && (list.get() == &calendar || list->isEqual(calendar)))
                return true;
        }
    }
    return false;
}

void KPRemindersViewController::handelNotification(const Notification& notification)
{
    const String& name = notification.name();
    // A new position matters only to a list that depends on the location; for other lists a
    // refresh would do nothing but clear the selection.
    if (name == String("newLocation")) {
        RefPtr<KPCalendar> calendar = this->calendar();
        if (calendar && calendar->dependsOnLocation())
            needRefresh();
        return;
    }
    if (name == String(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED)) {
        needRefresh();
        return;
    }
    if (name == String(NOTIFICATION_CALENDAR_CHANGED)) {
        RefPtr<KPCalendar> calendar(dynamic_cast<KPCalendar*>(notification.object().object()));
        if (!calendar)
            return;
        // The shown groups are the main thread's: a list saved on another thread is compared there.
        auto compare = [weakSelf = WeakPtr<KPRemindersViewController>(this), calendar] {
            RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
            if (self && self->dependsOnCalendar(*calendar)) {
                self->needRefresh();
                Log::write("Refreshed on calendar change");
            }
        };
        if (RunLoop::isMainThread())
            compare();
        else
            RunLoop::main().post(std::move(compare));
        return;
    }
    if (name == String(NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND)) {
        RefPtr<KPReminder> reminder = reminderOf(notification.object());
        if (!reminder)
            return;
        // Only the one row is reloaded, and not while that reminder is being typed, as the reload
        // would replace the cell that holds the entry. The checks are made inside the post, since
        // the groups and the entry may have changed by the time it runs.
        RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this), reminder] {
            RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
            if (!self || !self->m_remindersViewGroupDataSource || !self->m_remindersViewGroupDataSource->containsReminder(*reminder))
                return;
            if (self->m_editedReminderCell && self->m_editedReminderCell->reminder()
                && sameReminder(*self->m_editedReminderCell->reminder(), *reminder))
                return;
            std::optional<IndexPath> path = self->indexPathForReminder(*reminder);
            if (!path || !self->isViewLoaded())
                return;
            self->tableView().reloadRowsAtIndexPaths({ *path });
            Log::write("Refreshed reminder row - updated in background: %@", { reminder->title() });
        });
    }
}

void KPRemindersViewController::remindersViewGroupDataSourceChanged(KPRemindersViewGroupDataSource&)
{
    RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this)] {
        RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
        if (!self || !self->m_btnGroupNavigation || !self->m_remindersViewGroupDataSource)
            return;
        // With fewer than two groups there is nowhere to jump to, so the button is hidden. The
        // check above allows for a grouping that reports before viewDidLoad has made the buttons.
        UIBarButtonItemExtended::setAltHidden(*self->m_btnGroupNavigation, self->m_remindersViewGroupDataSource->reminderGroups().size() < 2);
    });
}

void KPRemindersViewController::remindersViewGroupDataSourceFailed(KPRemindersViewGroupDataSource&, const String& message)
{
    Log::write("Failed to save reminder: %@", { message });
    // controllerForCalendar leaves the screen's own title empty, and the alert then takes the
    // list's name from the navigation item.
    UIAlertControllerExtended::showWithTitle(title().isEmpty() ? navigationItem().title() : title(), message);
}

void KPRemindersViewController::remindersViewGroupDataSourceNeedsRefresh(KPRemindersViewGroupDataSource&)
{
    needRefresh();
}

// Bars and list-level menus.

BarButtonItem* KPRemindersViewController::button(const char* name) const
{
    // These names are not all the buttons' accessibility identifiers: "add" gives the button
    // identified as "addReminder". An unknown name gives null, and so does a known one before
    // viewDidLoad has made the buttons.
    String which(name);
    if (which == String("delete"))
        return m_btnDelete.get();
    if (which == String("move"))
        return m_btnMove.get();
    if (which == String("complete"))
        return m_btnComplete.get();
    if (which == String("add"))
        return m_btnAdd.get();
    if (which == String("more"))
        return m_btnMore.get();
    if (which == String("groupNavigation"))
        return m_btnGroupNavigation.get();
    if (which == String("layoutDone"))
        return m_btnDone.get();
    return nullptr;
}

void KPRemindersViewController::setupToolbarItems()
{
    WeakPtr<KPRemindersViewController> weakSelf(this);
    // Makes a button handler out of a method. Only a weak reference goes into it, as the screen
    // owns the buttons and the buttons own their handlers.
    auto call = [weakSelf](void (KPRemindersViewController::*method)()) {
        return [weakSelf, method](BarButtonItem&) {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                (self.get()->*method)();
        };
    };
    // m_btnAdd stands for the whole set: the buttons in this block are made together on the first
    // call and kept, while the list of items is put together again on every change of the
    // selection.
    if (!m_btnAdd) {
        m_btnAdd = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Add, call(&KPRemindersViewController::newReminder));
        m_btnAdd->setAccessibilityIdentifier("addReminder");
        m_btnGroupNavigation = BarButtonItem::withImage(barImage("arrow-up"), BarButtonItem::Style::Plain, call(&KPRemindersViewController::showGroupNavigationMenu));
        m_btnGroupNavigation->setAccessibilityIdentifier("groupNavigation");
        m_btnComplete = BarButtonItem::withImage(barImage("checkmark"), BarButtonItem::Style::Plain, call(&KPRemindersViewController::completeSelectedRemindersWithPrompt));
        m_btnComplete->setAccessibilityIdentifier("completeSelected");
        m_btnMove = BarButtonItem::withImage(barImage("list"), BarButtonItem::Style::Plain, call(&KPRemindersViewController::moveSelectedReminders));
        m_btnMove->setAccessibilityIdentifier("moveSelected");
        m_btnDelete = BarButtonItem::withImage(barImage("trash"), BarButtonItem::Style::Plain, call(&KPRemindersViewController::deleteSelectedRemindersWithPrompt));
        m_btnDelete->setAccessibilityIdentifier("deleteSelected");
    }
    UIBarButtonItemExtended::setAltHidden(*m_btnAdd, m_editing);
    auto flexible = [] { return BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace, {}); };
    auto fixed = [] {
        auto space = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FixedSpace, {});
        space->setWidth(20);
        return space;
    };
    std::vector<RefPtr<BarButtonItem>> items;
    // Without a selection the bar offers group navigation and Add; with one it offers Complete,
    // Move, Delete and Add. In a template list the Complete button is left out together with the
    // gap behind it, so Move comes first.
    if (m_selectedReminders.empty()) {
        items = { flexible(), m_btnGroupNavigation, flexible(), m_btnAdd };
    } else {
        items.push_back(flexible());
        RefPtr<KPCalendar> calendar = this->calendar();
        if (!calendar || !calendar->isTemplate()) {
            items.push_back(m_btnComplete);
            items.push_back(fixed());
        }
        items.insert(items.end(), { m_btnMove, fixed(), m_btnDelete, flexible(), m_btnAdd });
    }
    setToolbarItems(std::move(items));
}

// The edge button is made anew as Done or Edit, while the More button is kept. Which one it is
// depends on m_editedReminderCell and m_editing, so this has to be called after either of them
// changes, as editStarted, editFinished and setEditing do.
void KPRemindersViewController::setupRightBarButtonItems()
{
    WeakPtr<KPRemindersViewController> weakSelf(this);
    if (!m_btnMore) {
        m_btnMore = BarButtonItem::withImage(barImage("more"), BarButtonItem::Style::Plain, [weakSelf](BarButtonItem&) {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->showContextMenu();
        });
        m_btnMore->setAccessibilityIdentifier("more");
    }
    RefPtr<BarButtonItem> edge;
    if (m_editedReminderCell || m_editing) {
        edge = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [weakSelf](BarButtonItem&) {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->done();
        });
        edge->setAccessibilityIdentifier("done");
    } else {
        edge = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Edit, [weakSelf](BarButtonItem&) {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->toggleEditMode();
        });
        edge->setAccessibilityIdentifier("edit");
    }
    navigationItem().setRightBarButtonItems({ edge, m_btnMore });
}

void KPRemindersViewController::doDone()
{
    stopEditingReminder();
}

void KPRemindersViewController::doClose()
{
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->dismissViewController(true);
}

void KPRemindersViewController::doAddReminder()
{
    newReminder();
}

void KPRemindersViewController::toggleEditMode()
{
    setEditing(!m_editing, true);
}

void KPRemindersViewController::done()
{
    // Done serves two states, and edit mode comes first: should an entry be open as well, it takes
    // a second tap to end it.
    if (m_editing)
        setEditing(false, true);
    else if (m_editedReminderCell)
        stopEditingReminder();
}

void KPRemindersViewController::setEditing(bool editing, bool animated)
{
    m_editing = editing;
    if (isViewLoaded()) {
        tableView().setEditing(editing, animated);
        // KPReminderCell keeps a state of its own besides the table's editing flag, so the cells
        // on screen are switched here. Cells that come into view later take m_editing in
        // cellForRowAtIndexPath.
        for (const RefPtr<TableViewCell>& shown : tableView().visibleCells()) {
            if (auto* cell = dynamic_cast<KPReminderCell*>(shown.get()))
                cell->willTransitionToState(editing ? KPReminderCell::StateShowingEditControl : KPReminderCell::StateDefault);
        }
    }
    // Leaving edit mode drops the selection, which also brings the toolbar back to its plain
    // layout.
    if (!editing)
        selectNoneReminders();
    setupRightBarButtonItems();
    if (m_btnAdd)
        UIBarButtonItemExtended::setAltHidden(*m_btnAdd, editing);
}

void KPRemindersViewController::presentPopover(const RefPtr<ViewController>& content, const RefPtr<BarButtonItem>& from)
{
    content->setPreferredContentSize({ 300, 320 });
    auto navigation = NavigationController::create(content);
    navigation->setModalPresentationStyle(ModalPresentationStyle::Popover);
    navigation->setPreferredContentSize({ 300, 320 });
    presentViewController(navigation, true);
    if (PopoverPresentationController* popover = navigation->popoverPresentationController()) {
        popover->setDelegate(this);
        // With a button given, the popover points at it; otherwise prepareForPopoverPresentation
        // anchors it to the row whose menu was opened last.
        if (from)
            popover->setBarButtonItem(from);
        else
            prepareForPopoverPresentation(*popover);
    }
}

void KPRemindersViewController::prepareForPopoverPresentation(PopoverPresentationController& popover)
{
    // A popover that already has its bar button is left as it is. Otherwise it needs a place on
    // the table, and m_contextMenuReminderRect holds the row that showContextMenuForReminder
    // remembered.
    if (popover.barButtonItem() || !isViewLoaded())
        return;
    popover.setSourceView(&tableView());
    popover.setSourceRect(m_contextMenuReminderRect);
}

void KPRemindersViewController::showGroupNavigationMenu()
{
    if (!m_remindersViewGroupDataSource || m_remindersViewGroupDataSource->reminderGroups().size() <= 1)
        return;
    auto chooser = KPChooserView::newInstance();
    chooser->setIndexHidden(true);
    auto items = Array::create();
    for (const RefPtr<KPReminderGroup>& group : m_remindersViewGroupDataSource->reminderGroups())
        items->append(Value(group));
    chooser->setItems(items);
    chooser->setSingeSelection(true);
    chooser->setTitle("Choose Group");
    chooser->setChooserViewDelegate(this);
    // The chooser callbacks are shared by the group, tag and list choosers, and itemSelected acts
    // on a group only when it comes from the chooser remembered here. It is therefore set before
    // the chooser is shown.
    m_groupChooserView = chooser;
    presentPopover(chooser, m_btnGroupNavigation);
}

void KPRemindersViewController::showTagsMenu()
{
    // The entry is ended first: each choice of a tag refreshes the table, and a refresh waits as
    // long as a cell is being edited.
    stopEditingReminder();
    RefPtr<KPRemindersDataSource> store = m_remindersViewGroupDataSource ? m_remindersViewGroupDataSource->remindersDataSource() : nullptr;
    auto chooser = KPChooserView::newInstance();
    chooser->setIndexHidden(false);
    auto items = Array::create();
    if (store) {
        for (const String& tag : store->tags())
            items->append(Value(tag));
    }
    chooser->setItems(items);
    // The tags now in force are ticked from the start. This matters because itemSelected replaces
    // m_tags with the chooser's whole selection; a chooser that opened empty would lose them at
    // the first tap.
    auto selected = Array::create();
    for (const String& tag : m_tags)
        selected->append(Value(tag));
    chooser->setSelectedItems(selected);
    chooser->setSingeSelection(false);
    chooser->setTitle("Choose Tags");
    chooser->setChooserViewDelegate(this);
    WeakPtr<KPRemindersViewController> weakSelf(this);
    chooser->navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("None", BarButtonItem::Style::Plain, [weakSelf](BarButtonItem&) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->selectNoneTags();
    }));
    chooser->navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [weakSelf](BarButtonItem&) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->hideTagsChooserView();
    }));
    if (!m_tagImage)
        m_tagImage = KPBundleImage::named("tag");
    m_tagsChooserView = chooser;
    presentPopover(chooser, m_btnMore);
}

void KPRemindersViewController::hideTagsChooserView()
{
    if (m_tagsChooserView && presentedViewController())
        dismissViewController(true);
    // Cleared in any case, so a second call does not dismiss some other screen that was presented
    // since.
    m_tagsChooserView = nullptr;
}

void KPRemindersViewController::selectNoneTags()
{
    m_tags.clear();
    refresh();
    hideTagsChooserView();
}

RefPtr<KPContextMenuActionGroup> KPRemindersViewController::contextMenuGroup()
{
    WeakPtr<KPRemindersViewController> weakSelf(this);
    // Wraps an effect so that the menu entry holds the screen weakly; an entry chosen after the
    // screen is gone does nothing.
    auto entry = [weakSelf](const String& title, std::function<void(KPRemindersViewController&)> effect) {
        return KPContextMenuAction::actionWithTitle(title, [weakSelf, effect](KPContextMenuAction&) {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                effect(*self);
        });
    };
    std::vector<RefPtr<KPContextMenuAction>> entries;
    RefPtr<KPCalendar> calendar = this->calendar();
    // A list of type 3 is offered for editing as a template and one of type 0 as a calendar. Lists
    // of other types have no such entry, and neither does the menu in edit mode, which offers the
    // selection commands instead.
    if (!m_editing && calendar && calendar->calendarType() == 3)
        entries.push_back(entry("Edit Template...", [calendar](KPRemindersViewController& self) { self.editCalendar(calendar); }));
    else if (!m_editing && calendar && calendar->calendarType() == 0)
        entries.push_back(entry("Edit Calendar...", [calendar](KPRemindersViewController& self) { self.editCalendar(calendar); }));
    if (m_editing)
        entries.push_back(entry("Select All", [](KPRemindersViewController& self) { self.selectAllReminders(); }));
    if (m_editing && !m_selectedReminders.empty())
        entries.push_back(entry("Select None", [](KPRemindersViewController& self) { self.selectNoneReminders(); }));
    // The title is settled when the menu is built, while the effect reads the setting again when
    // it is tapped and reverses what it finds then. The refresh afterwards is needed for the rows
    // to follow.
    bool showsCompleted = m_remindersViewGroupDataSource && m_remindersViewGroupDataSource->showCompletedReminders();
    entries.push_back(entry(showsCompleted ? "Hide Completed" : "Show Completed", [](KPRemindersViewController& self) {
        if (!self.m_remindersViewGroupDataSource)
            return;
        self.m_remindersViewGroupDataSource->setShowCompletedReminders(!self.m_remindersViewGroupDataSource->showCompletedReminders());
        self.refresh();
    }));
    entries.push_back(entry("Tags...", [](KPRemindersViewController& self) { self.showTagsMenu(); }));
    return KPContextMenuActionGroup::actionGroupWithTitle(String(), std::move(entries));
}

void KPRemindersViewController::showContextMenu()
{
    auto sheet = AlertController::create(String(), String(), AlertController::Style::ActionSheet);
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    RefPtr<KPContextMenuActionGroup> menu = contextMenuGroup();
    for (const RefPtr<KPContextMenuAction>& entry : menu->actions()) {
        // The group is released when this method returns, before anything can be tapped, so each
        // sheet action holds its own reference to its menu entry.
        RefPtr<KPContextMenuAction> action = entry;
        sheet->addAction(AlertAction::create(entry->title(), AlertAction::Style::Default, [action](AlertAction&) { action->perform(); }));
    }
    sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
    presentViewController(sheet, true);
    if (PopoverPresentationController* popover = sheet->popoverPresentationController())
        popover->setBarButtonItem(m_btnMore);
}

void KPRemindersViewController::editCalendar(const RefPtr<KPCalendar>& calendar)
{
    if (!calendar)
        return;
    // The presenter gets the title from here, so it need not know which type marks a template.
    // Without a presenter nothing opens.
    String title = calendar->calendarType() == 3 ? "Edit Template" : "Edit List";
    if (calendarEditorPresenter())
        calendarEditorPresenter()(*this, calendar, title);
}

void KPRemindersViewController::calendarEditorFinished(const RefPtr<KPCalendar>& calendar, bool finished)
{
    if (finished)
        updateCalendar(calendar);
}

void KPRemindersViewController::updateCalendar(const RefPtr<KPCalendar>& calendar)
{
    RefPtr<KPRemindersDataSource> store = m_remindersViewGroupDataSource ? m_remindersViewGroupDataSource->remindersDataSource() : nullptr;
    if (store && calendar) {
        String failure;
        // The handler writes to a local variable by reference, and the check follows directly, so
        // this counts on saveCalendar to report a failure before it returns, not later.
        store->saveCalendar(*calendar, [&](const String& error) {
            Log::write("Failed to save calendar: %@", { error });
            failure = error;
        });
        // The person learns that the list kept its old settings; the refresh below shows them.
        if (!failure.isEmpty())
            UIAlertControllerExtended::showWithTitle(calendar->title(), failure);
    }
    // The name is read from the list this screen shows, not from the argument, which may be a
    // different object.
    RefPtr<KPCalendar> shown = this->calendar();
    String title = shown ? shown->title() : String();
    navigationItem().setTitle(title);
    setTitle(title);
    refresh();
    // Tells the other observers of the store about the change. While this screen is observing, the
    // notice comes back to its own handelNotification as well.
    NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED);
}

// Choosers.

String KPRemindersViewController::itemName(const Value& item, KPChooserView& chooser)
{
    // Tags are plain strings with no object behind them, so the chooser itself is what marks them.
    // Groups and lists are told apart by the class of the object.
    if (&chooser == m_tagsChooserView.get())
        return item.string();
    if (auto* group = dynamic_cast<KPReminderGroup*>(item.object()))
        return group->title();
    if (auto* calendar = dynamic_cast<KPCalendar*>(item.object()))
        return calendar->title();
    return item.string();
}

RefPtr<Image> KPRemindersViewController::itemImage(const Value& item, KPChooserView& chooser)
{
    if (&chooser == m_tagsChooserView.get())
        return m_tagImage;
    if (auto* group = dynamic_cast<KPReminderGroup*>(item.object()))
        return tinted(group->icon(), group->titleColor());
    if (auto* calendar = dynamic_cast<KPCalendar*>(item.object()))
        return tinted(calendar->icon(), calendar->color());
    return nullptr;
}

void KPRemindersViewController::itemSelected(const Value& item, KPChooserView& chooser)
{
    // The tags chooser stays open, and each tap hands over the whole selection: tapping home and
    // then shop filters first by home and then by either of the two. Unticking the last tag leaves
    // the set empty and shows all reminders again.
    if (&chooser == m_tagsChooserView.get()) {
        std::set<String> tags;
        if (RefPtr<Array> selected = chooser.selectedItems()) {
            for (const Value& tag : selected->items())
                tags.insert(tag.string());
        }
        m_tags = std::move(tags);
        refresh();
        return;
    }
    // The groups may have changed while the chooser was open. A group that is no longer found is
    // not scrolled to, and the chooser closes all the same.
    if (auto* group = dynamic_cast<KPReminderGroup*>(item.object()); group && &chooser == m_groupChooserView.get()) {
        if (std::optional<size_t> section = m_remindersViewGroupDataSource->indexOfGroup(*group))
            tableView().scrollToRowAtIndexPath({ *section, 0 }, TableView::ScrollPosition::Top, true);
        dismissViewController(true);
        m_groupChooserView = nullptr;
        return;
    }
    if (auto* calendar = dynamic_cast<KPCalendar*>(item.object()); calendar && &chooser == m_listChooserView.get()) {
        // Segment 0 moves the selected reminders and the other one copies them. The control
        // travels in the chooser's custom data; if it is not there, the reminders are moved.
        bool move = true;
        if (auto* segments = dynamic_cast<SegmentedControl*>(chooser.customData().object()))
            move = segments->selectedSegmentIndex() == 0;
        moveOrCopySelectedRemindersToCalendar(RefPtr<KPCalendar>(calendar), move);
        dismissViewController(true);
        m_listChooserView = nullptr;
    }
}

// Keyboard.

void KPRemindersViewController::keyboardWasShown()
{
    // The keyboard may be up before editStarted has set the edited cell. The scroll is then put
    // off to a later turn of the main loop, and it does nothing if there is still no entry.
    if (m_editedReminderCell) {
        scrollEditedReminderCellToBottom();
        return;
    }
    RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this)] {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->scrollEditedReminderCellToBottom();
    });
}

// The scroll waits for the keyboard to be up; neither its coming nor its going needs anything more.
void KPRemindersViewController::keyboardWillShow()
{
}

void KPRemindersViewController::keyboardDidHide()
{
}

void KPRemindersViewController::scrollEditedReminderCellToBottom()
{
    if (m_editedReminderCell)
        scrollEditedReminderCellToBottom(*m_editedReminderCell);
}

void KPRemindersViewController::scrollEditedReminderCellToBottom(KPReminderCell& cell)
{
    if (!cell.reminder() || !isViewLoaded())
        return;
    std::optional<IndexPath> path = indexPathForReminder(*cell.reminder());
    if (!path) {
        // A new reminder's row is its section's add row.
        RefPtr<KPReminderGroup> group = reminderGroupAtIndexPath({ cell.section(), 0 });
        if (!group)
            return;
        path = IndexPath { cell.section(), group->reminders().size() };
    }
    tableView().scrollToRowAtIndexPath(*path, TableView::ScrollPosition::Bottom, true);
}

// Typing and saving.

RefPtr<KPReminder> KPRemindersViewController::newReminderForSection(size_t section)
{
    RefPtr<KPReminderGroup> group = reminderGroupAtIndexPath({ section, 0 });
    if (!group || !m_remindersViewGroupDataSource)
        return nullptr;
    RefPtr<KPReminder> reminder = m_remindersViewGroupDataSource->newReminderForGroup(*group);
    // A new reminder gets the tags the list is filtered by; without them it would disappear at the
    // next refresh, as the filter would not let it through.
    if (reminder && !m_tags.empty())
        reminder->setTags(KPReminder::Tags(m_tags.begin(), m_tags.end()));
    return reminder;
}

void KPRemindersViewController::editStarted(KPReminderCell& cell)
{
    // The suggestions kept from the last entry belong to another title. With the list empty, the
    // action key falls back to its plain form until new suggestions arrive.
    m_availableReminderActionSuggestions.clear();
    m_editedReminderCell = RefPtr<KPReminderCell>(&cell);
    setupRightBarButtonItems();
}

void KPRemindersViewController::editFinished(KPReminderCell&)
{
    // Clearing the cell is what releases a refresh held back by needRefresh: its timer finds no
    // entry at the next tick and goes ahead. The bar is set up afterwards, since it looks at the
    // cell to choose between Done and Edit.
    m_editedReminderCell = nullptr;
    setupRightBarButtonItems();
}

// Leaving the add row with nothing typed must not create a reminder, so an empty title is turned
// down.
bool KPRemindersViewController::shouldSaveNewReminder(const KPReminder&, const String& title)
{
    return !title.isEmpty();
}

// Splits one typed line into title, tags and notes. "Buy milk @home @shop // two litres" gives the
// title "Buy milk", the tags home and shop, and the notes "two litres". Tags are added to those
// the reminder already has, and new notes go on a line of their own below existing ones.
void KPRemindersViewController::parseTitleForReminder(KPReminder& reminder, const String& typed)
{
    String text = typed;
    auto trimSpacesAndTabs = [](const String& value) {
        std::u16string units(value.view());
        size_t start = units.find_first_not_of(u" \t");
        // A text of nothing but spaces and tabs has no first character to keep; without this
        // return the subtraction below would work on npos.
        if (start == std::u16string::npos)
            return String::empty();
        size_t end = units.find_last_not_of(u" \t");
        return String(units.substr(start, end - start + 1));
    };
    std::u16string units(text.view());
    // The notes are cut off before tags are looked for, so an @ inside them stays there: "Call //
    // ask @desk" gets a note and no tag. The first "//" counts, and later ones belong to the
    // notes.
    if (size_t notesAt = units.find(u"//"); notesAt != std::u16string::npos) {
        String notes = trimSpacesAndTabs(String(units.substr(notesAt + 2)));
        String existing = reminder.notes();
        reminder.setNotes(existing.isEmpty() ? notes : format("%@\n%@", { existing, notes }));
        units = units.substr(0, notesAt);
        text = String(units);
    }
    if (size_t tagAt = units.find(u'@'); tagAt != std::u16string::npos) {
        KPReminder::Tags tags = reminder.tags();
        // Everything from the first @ on is read as tags, and the title is what stands before it.
        // Each @ opens a new piece that runs up to the next one: "home @shop" is taken apart into
        // "home " and "shop".
        std::u16string rest = units.substr(tagAt + 1);
        size_t start = 0;
        // The bound includes the size itself, as a text that ends in @ leaves start right behind
        // the last character. The piece is then empty and adds no tag, and the loop ends because
        // no further @ is found.
        while (start <= rest.size()) {
            size_t next = rest.find(u'@', start);
            std::u16string piece = rest.substr(start, next == std::u16string::npos ? std::u16string::npos : next - start);
            size_t wordEnd = 0;
            while (wordEnd < piece.size()) {
                // A tag is the piece's first word and ends at the first space or punctuation mark:
                // "@home, " gives home, and "@to-do" gives to. Each UTF-16 unit is tested by
                // itself.
                char16_t c = piece[wordEnd];
                if (u_isspace(c) || u_ispunct(c))
                    break;
                ++wordEnd;
            }
            String tag = trimSpacesAndTabs(String(piece.substr(0, wordEnd)));
            if (!tag.isEmpty())
                tags.insert(tag);
            if (next == std::u16string::npos)
                break;
            start = next + 1;
        }
        text = String(units.substr(0, tagAt)).trimmed();
        // The set begins as the reminder's own tags, so nothing the reminder had is lost here, and
        // the same tag typed twice is kept once.
        if (!tags.empty())
            reminder.setTags(std::move(tags));
    }
    // A line of tags or notes alone leaves no title: "@home" would give an empty one, and "-"
    // stands in for it.
    reminder.setTitle(text.isEmpty() ? String("-") : text);
}

// Decides what becomes of an entry when it is committed. Gives the reminder back when it was
// saved, and null when there was nothing to save or when the editor took over, which reports later
// through reminderEditorFinished.
RefPtr<KPReminder> KPRemindersViewController::updateReminder(const RefPtr<KPReminder>& reminder, const String& title, size_t section, bool showEditor)
{
    if (!reminder)
        return nullptr;
    if (reminder->isNew()) {
        // The editor receives a new reminder before it is saved. It joins the list only when
        // reminderEditorFinished brings it back as finished, so cancelling leaves nothing behind.
        if (showEditor) {
            editReminder(reminder, section, title, false);
            return nullptr;
        }
        if (!shouldSaveNewReminder(*reminder, title))
            return nullptr;
        // The title is parsed before the reminder is added, so the store and the new row get the
        // final title, tags and notes at once.
        parseTitleForReminder(*reminder, title);
        addReminder(reminder, section);
        // If the entry is still open, its cell becomes the add row for a fresh reminder, and
        // several can be typed one after another. The keyboard bar has to be built again, as its
        // keys hold the reminder that was just added.
        if (m_editedReminderCell) {
            RefPtr<KPReminderCell> cell = m_editedReminderCell;
            size_t cellSection = cell->section();
            cell->setReminder(newReminderForSection(cellSection));
            cell->setActionIcon(defaultAddReminderIcon(cellSection));
            reloadSupplementalKeyboardItems(cell->edtTitle());
            // The scroll is posted so that it runs after the table's update for the added row,
            // when the add row has moved down by one.
            RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this)] {
                if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                    self->scrollEditedReminderCellToBottom();
            });
        }
        return reminder;
    }
    if (showEditor) {
        if (std::optional<IndexPath> path = indexPathForReminder(*reminder))
            tableView().reloadRowsAtIndexPaths({ *path });
        editReminder(reminder, section, title, false);
        return nullptr;
    }
    if (title == reminder->title()) {
        // An unchanged title does not mean an unchanged reminder: a priority or date set during
        // the entry was left by applyReminderChange for this moment. Without the check it would
        // not be saved. When nothing changed at all, the row is only drawn again.
        if (reminder->hasChanges()) {
            parseTitleForReminder(*reminder, title);
            updateReminder(reminder);
            return reminder;
        }
        if (std::optional<IndexPath> path = indexPathForReminder(*reminder))
            tableView().reloadRowsAtIndexPaths({ *path });
        return nullptr;
    }
    parseTitleForReminder(*reminder, title);
    updateReminder(reminder);
    return reminder;
}

void KPRemindersViewController::resizeRowForEditedReminder(const RefPtr<KPReminder>&)
{
    if (!isViewLoaded())
        return;
    // An empty pair of updates makes the table ask for the row heights again without reloading any
    // cell; a reload would take the focus from the text being typed. heightForRowAtIndexPath then
    // measures the shown cell with its present text.
    tableView().beginUpdates();
    tableView().endUpdates();
    RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this)] {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->scrollEditedReminderCellToBottom();
    });
}

void KPRemindersViewController::newReminder()
{
    if (!m_remindersViewGroupDataSource || !isViewLoaded())
        return;
    RefPtr<KPReminderGroup> group = m_remindersViewGroupDataSource->defaultReminderGroup();
    if (!group)
        return;
    std::optional<size_t> section = m_remindersViewGroupDataSource->indexOfGroup(*group);
    if (!section)
        return;
    // The add row of the default group: its index equals the number of reminders, so 3 for a group
    // of three.
    IndexPath path { *section, group->reminders().size() };
    std::vector<IndexPath> visible = tableView().indexPathsForVisibleRows();
    // A row outside the view has no cell to type in, so it is brought in first. The scroll is not
    // animated, so that the row is in place when startEditing looks for its cell in the next step.
    if (std::find(visible.begin(), visible.end(), path) == visible.end())
        tableView().scrollToRowAtIndexPath(path, TableView::ScrollPosition::Middle, false);
    startEditing(path);
}

void KPRemindersViewController::startEditing(IndexPath path)
{
    // The layout is forced so that the table makes the cells for its present position; right after
    // a scroll the wanted cell might not exist yet, and nothing would be started.
    tableView().layoutIfNeeded();
    if (auto* cell = dynamic_cast<KPReminderCell*>(tableView().cellForRowAtIndexPath(path).get()))
        cell->startEditing();
}

void KPRemindersViewController::resumeReminderEditing()
{
    if (!m_editedReminderCell)
        return;
    // The cell is held here for both calls, whatever happens to m_editedReminderCell in between.
    // The keyboard bar is rebuilt before the focus returns, so it shows what the prompt changed.
    RefPtr<KPReminderCell> cell = m_editedReminderCell;
    reloadSupplementalKeyboardItems(cell->edtTitle());
    cell->startEditing();
}

void KPRemindersViewController::stopEditingReminder()
{
    // Ending the entry can lead to editFinished, which clears m_editedReminderCell. The additional
    // reference keeps the cell alive until its own method has returned.
    if (m_editedReminderCell)
        RefPtr<KPReminderCell>(m_editedReminderCell)->stopEditing();
}

// Called before a prompt or an editor takes the keyboard away, so that the loss of focus does not
// commit the half-typed title. The cell remains the edited one, which lets resumeReminderEditing
// take the entry up again.
void KPRemindersViewController::pauseEditing()
{
    if (m_editedReminderCell)
        m_editedReminderCell->setCommitChanges(false);
}

void KPRemindersViewController::addReminder(const RefPtr<KPReminder>& reminder, size_t)
{
    if (m_remindersViewGroupDataSource)
        runUpdate(m_remindersViewGroupDataSource->addReminder(reminder));
}

void KPRemindersViewController::updateReminder(const RefPtr<KPReminder>& reminder)
{
    if (m_remindersViewGroupDataSource)
        runUpdate(m_remindersViewGroupDataSource->updateReminder(reminder));
}

void KPRemindersViewController::deleteReminder(const RefPtr<KPReminder>& reminder)
{
    if (m_remindersViewGroupDataSource)
        runUpdate(m_remindersViewGroupDataSource->deleteReminder(reminder));
}

void KPRemindersViewController::deleteReminderAtIndexPath(IndexPath path)
{
    if (RefPtr<KPReminder> reminder = reminderAtIndexPath(path))
        deleteReminder(reminder);
}

void KPRemindersViewController::editReminder(const RefPtr<KPReminder>& reminder, size_t section, const String& title, bool focusTagsEditor)
{
    if (!reminder)
        return;
    // The typed title is written into the reminder object before the presenter is called, so the
    // editor opens with it although nothing has been saved.
    reminder->setTitle(title);
    if (reminderEditorPresenter())
        reminderEditorPresenter()(*this, reminder, section, reminder->isNew(), focusTagsEditor);
    else
        Log::write("No reminder editor to edit '%@'", { title });
}

void KPRemindersViewController::editReminder(bool focusTagsEditor)
{
    if (!m_editedReminderCell || !m_editedReminderCell->reminder())
        return;
    RefPtr<KPReminderCell> cell = m_editedReminderCell;
    // The entry is paused rather than ended: the reminder goes to the editor unsaved, and the
    // edited cell stays in place meanwhile.
    pauseEditing();
    editReminder(cell->reminder(), cell->section(), cell->title(), focusTagsEditor);
}

void KPRemindersViewController::reminderEditorFinished(bool finished, const RefPtr<KPReminder>& reminder, size_t section, bool newReminder)
{
    // A cancelled editor leaves the screen as it was, an entry it paused included.
    if (!finished || !reminder)
        return;
    if (newReminder)
        addReminder(reminder, section);
    else
        updateReminder(reminder);
}

// Properties of a reminder.

void KPRemindersViewController::reloadKeyboardForEditedReminder()
{
    if (m_editedReminderCell)
        reloadSupplementalKeyboardItems(m_editedReminderCell->edtTitle());
}

namespace {

// False without an entry, and for an edited cell that has no reminder.
bool isEditedReminder(const KPReminderCell* cell, const KPReminder& reminder)
{
    return cell && cell->reminder() && sameReminder(*cell->reminder(), reminder);
}

} // namespace

// The common end of the property setters, called after the reminder object has changed. A reminder
// that is not being typed is saved at once. For the one being typed only the cell is updated,
// inside a pair of table updates so that the row's height can follow, and saving is left to
// updateReminder, which finds it through hasChanges.
void KPRemindersViewController::applyReminderChange(const RefPtr<KPReminder>& reminder, const std::function<void(KPReminderCell&)>& showInRow,
    bool reloadKeyboard, bool resumeEditing)
{
    if (!isEditedReminder(m_editedReminderCell.get(), *reminder)) {
        updateReminder(reminder);
        return;
    }
    // The typed reminder is saved with the end of its entry.
    if (showInRow) {
        RefPtr<KPReminderCell> cell = m_editedReminderCell;
        tableView().beginUpdates();
        showInRow(*cell);
        tableView().endUpdates();
    }
    if (resumeEditing) {
        // Used by the setters that answer a prompt, for which the entry was paused. The delay
        // leaves the prompt time to go away before the entry asks for the keyboard; if the entry
        // has ended by then, nothing happens.
        RunLoop::main().postAfter(RunLoop::Seconds(resumeEditingDelay), [weakSelf = WeakPtr<KPRemindersViewController>(this)] {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->resumeReminderEditing();
        });
    }
    if (reloadKeyboard)
        reloadKeyboardForEditedReminder();
}

void KPRemindersViewController::setReminderPriority(const RefPtr<KPReminder>& reminder, uint64_t priority)
{
    if (!reminder)
        return;
    reminder->setPriority(priority);
    applyReminderChange(reminder, [](KPReminderCell& cell) { cell.updateStatus(); }, true, false);
}

void KPRemindersViewController::setReminderFlagged(const RefPtr<KPReminder>& reminder, bool flagged)
{
    if (!reminder)
        return;
    reminder->setFlagged(flagged);
    applyReminderChange(reminder, {}, false, false);
}

void KPRemindersViewController::setReminderTags(const RefPtr<KPReminder>& reminder, KPReminder::Tags tags)
{
    if (!reminder)
        return;
    reminder->setTags(std::move(tags));
    applyReminderChange(reminder, [](KPReminderCell& cell) { cell.updateTags(); }, false, false);
}

void KPRemindersViewController::setReminderDueDateComponents(const RefPtr<KPReminder>& reminder, std::optional<ItemDateComponents> components)
{
    if (!reminder)
        return;
    reminder->setDueDateComponents(std::move(components));
    // The due date may come from a prompt, so the entry is resumed, and the schedule keys are
    // rebuilt because the Custom key carries the date.
    applyReminderChange(reminder, [](KPReminderCell& cell) { cell.updateDates(); }, true, true);
}

void KPRemindersViewController::setReminderRelativeDueDate(const RefPtr<KPReminder>& reminder, int32_t relativeDueDate)
{
    if (!reminder)
        return;
    reminder->setRelativeDueDate(relativeDueDate);
    applyReminderChange(reminder, [](KPReminderCell& cell) { cell.updateDates(); }, true, false);
}

// Changes the direction of the first alarm that has a place; other alarms are left alone. Without
// such an alarm, or with the direction already set, nothing is saved.
void KPRemindersViewController::setAlarmProximityForReminder(const RefPtr<KPReminder>& reminder, int64_t proximity)
{
    if (!reminder)
        return;
    std::vector<CalendarAlarm> alarms = reminder->alarms();
    auto first = std::find_if(alarms.begin(), alarms.end(), [](const CalendarAlarm& alarm) { return alarm.hasStructuredLocation(); });
    if (first == alarms.end() || static_cast<int64_t>(first->proximity) == proximity)
        return;
    first->proximity = static_cast<CalendarAlarm::Proximity>(proximity);
    // The alarms were copied into a local list, so the change has to be handed back with its
    // index: with a plain alarm at 0 and a place alarm at 1, the call passes 1.
    reminder->alarmChanged(static_cast<size_t>(first - alarms.begin()), *first);
    applyReminderChange(reminder, [](KPReminderCell& cell) { cell.updateLocationAlarm(); }, true, false);
}

// Replaces the reminder's first place alarm, or only removes it when the location is null. If
// there was no alarm and there is no location either, the reminder stays untouched and is not
// saved.
void KPRemindersViewController::updateLocationAlarmForReminder(const RefPtr<KPReminder>& reminder, const RefPtr<KPLocation>& location)
{
    if (!reminder)
        return;
    std::vector<CalendarAlarm> alarms = reminder->alarms();
    auto first = std::find_if(alarms.begin(), alarms.end(), [](const CalendarAlarm& alarm) { return alarm.hasStructuredLocation(); });
    bool removed = first != alarms.end();
    if (removed)
        reminder->removeAlarm(*first);
    if (!removed && !location)
        return;
    if (location) {
        CalendarAlarm alarm;
        alarm.structuredLocation = CalendarStructuredLocation { location->namedDescription(), location->latitude(), location->longitude(), 0 };
        // Arrival wins when a location asks for both directions; one that does not ask for arrival
        // is set to leaving, so locationAnswer fills in arrival for a location with neither.
        alarm.proximity = location->notifyWhenArrive() ? CalendarAlarm::Proximity::Enter : CalendarAlarm::Proximity::Leave;
        reminder->addAlarm(alarm);
    }
    // No separate keyboard reload is asked for, as resumeReminderEditing rebuilds the bar itself.
    applyReminderChange(reminder, [](KPReminderCell& cell) { cell.updateLocationAlarm(); }, false, true);
}

std::optional<ItemDateComponents> KPRemindersViewController::allDayDateComponentsFromDate(std::optional<Date> date)
{
    // No date stays no date, which the caller passes on to clear the due date.
    if (!date)
        return std::nullopt;
    return KPReminderDates::allDayDateComponents(*date);
}

bool KPRemindersViewController::sameDay(const ItemDateComponents& date1, const ItemDateComponents& date2)
{
    // Compares the fields as they stand and does not carry days over into the next month: day 32
    // of January and 1 February count as different days here. getScheduleKeyboardAction therefore
    // compares with both forms.
    return date1.day == date2.day && date1.month == date2.month && date1.year == date2.year;
}

// Prompts and runs.

void KPRemindersViewController::recordRun(const String& uid, const RefPtr<KPReminder>& reminder, PerformEndedHandler handler)
{
    std::lock_guard lock(m_runsLock);
    // A second run under the same uid takes the place of the first. This happens easily with the
    // utility actions, whose uids are fixed, such as "$$chooseDate$$".
    m_remindersByActionID[uid] = Run { reminder, std::move(handler) };
}

RefPtr<KPReminder> KPRemindersViewController::reminderForActionID(const String& uid) const
{
    // Handed out as a reference of its own, so the reminder stays valid after the lock is
    // released, even if the run ends and its entry is erased.
    std::lock_guard lock(m_runsLock);
    auto found = m_remindersByActionID.find(uid);
    return found == m_remindersByActionID.end() ? nullptr : found->second.reminder;
}

size_t KPRemindersViewController::runsInFlight() const
{
    std::lock_guard lock(m_runsLock);
    return m_remindersByActionID.size();
}

// Wraps a few tasks in an action made for this one prompt and queues it like any other. The
// handler gets the answer in handlePerformEnded, where its presence also tells such a prompt from
// a run of the reminder's own action.
void KPRemindersViewController::queueUtilityActionForReminder(const RefPtr<KPReminder>& reminder, const String& uid, const String& name,
    const std::vector<RefPtr<KPTask>>& tasks, RefPtr<Dictionary> arguments, PerformEndedHandler handler)
{
    for (const RefPtr<KPTask>& task : tasks)
        task->initializeNewTask(1);
    RefPtr<KPAction> action = KPAction::actionWithUid(uid, name, nullptr, -1, nullptr, KPTasks::tasksWithTaskArray(tasks), nullptr);
    action->setIncludeInFavorites(false);
    // Recorded before the action is queued: a run that ends quickly would otherwise reach
    // performEnded without an entry and be ignored, and its answer would be lost.
    recordRun(action->uid(), reminder, std::move(handler));
    // The accesses that the tasks require are marked as granted on the action itself before it is
    // queued.
    auto granted = Array::create();
    if (RefPtr<Set> required = action->accessRequired()) {
        for (const Value& access : *required)
            granted->append(access);
    }
    action->setAccessGranted(granted);
    // The handler stays with the screen: a run may be parked to disk, where only plain values travel.
    auto variables = Dictionary::create({ { Value("reminder"), Value(reminder) } });
    if (arguments)
        variables->addEntries(*arguments);
    KPActionPerformer::actionPerformer()->queueAction(action, variables, RefPtr<Object>(this), RefPtr<Object>(this));
}

void KPRemindersViewController::chooseDueDateForReminder(const RefPtr<KPReminder>& reminder)
{
    // The prompt is opened from the keyboard bar of an open entry, so without one there is nothing
    // to pause and resume.
    if (!m_editedReminderCell || !reminder)
        return;
    pauseEditing();
    auto task = KPTask_EnterDate::dateWithTitle("Due Date", 1);
    // The prompt starts at the present due date, or at the current time for a reminder without
    // one.
    Value current = reminder->dueDate() ? Value(*reminder->dueDate()) : Value(Clock::now());
    auto arguments = Dictionary::create({ { Value("action_in"), current }, { Value("$in"), current } });
    WeakPtr<KPRemindersViewController> weakSelf(this);
    queueUtilityActionForReminder(reminder, "$$chooseDate$$", "Choose Due Date", { task }, arguments,
        [weakSelf](KPRuntimeActionContext& context, const RefPtr<KPReminder>& reminder) {
            // The answer is read from the context at once, and only the resulting date goes into
            // the post. A null answer clears the due date, while a value that is neither null nor
            // a date is ignored and leaves it as it was.
            Value value = context.valueForVariable("$current");
            if (!value.isNull() && !value.isDate())
                return;
            std::optional<Date> date = value.isNull() ? std::nullopt : std::optional<Date>(value.date());
            RunLoop::main().post([weakSelf, reminder, date] {
                if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                    self->setReminderDueDateComponents(reminder, allDayDateComponentsFromDate(date));
            });
        });
}

namespace {

// Makes the handler shared by the location prompts. It takes the location out of the context where
// the run ended and changes the reminder on the main loop. An answer that is not a location
// changes nothing.
KPRemindersViewController::PerformEndedHandler locationAnswer(WeakPtr<KPRemindersViewController> weakSelf, bool fromCurrentLocation)
{
    return [weakSelf, fromCurrentLocation](KPRuntimeActionContext& context, const RefPtr<KPReminder>& reminder) {
        RefPtr<KPLocation> location(dynamic_cast<KPLocation*>(context.valueForVariable("$current").object()));
        if (!location)
            return;
        RunLoop::main().post([weakSelf, reminder, location, fromCurrentLocation] {
            // The alarm needs a direction. The current location is set to notify on arrival
            // whatever it says, and a chosen one only when it names neither arriving nor leaving.
            if (fromCurrentLocation || (!location->notifyWhenArrive() && !location->notifyWhenLeave()))
                location->setNotifyWhenArrive(true);
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->updateLocationAlarmForReminder(reminder, location);
        });
    };
}

RefPtr<Dictionary> currentLocationArguments(const KPReminder& reminder)
{
    RefPtr<KPLocation> location = KPReminderImpl::getLocationForReminder(reminder);
    // Without a location there are no arguments at all, so queueUtilityActionForReminder passes
    // only the reminder.
    if (!location)
        return nullptr;
    return Dictionary::create({ { Value("$in"), Value(location) }, { Value("action_in"), Value(location) } });
}

} // namespace

void KPRemindersViewController::setupCurrentLocationAlarmForReminder(const RefPtr<KPReminder>& reminder)
{
    if (!m_editedReminderCell || !reminder)
        return;
    pauseEditing();
    // This prompt passes no starting place, as it looks up the current one. The two below pass the
    // reminder's present location, and locationAnswer is told not to force arrival for them.
    queueUtilityActionForReminder(reminder, "$$getCurrentLocation$$", "Get Current Location", { make<KPTask_GetLocation>() }, nullptr,
        locationAnswer(WeakPtr<KPRemindersViewController>(this), true));
}

void KPRemindersViewController::editLocationAlarmForReminder(const RefPtr<KPReminder>& reminder)
{
    if (!m_editedReminderCell || !reminder)
        return;
    pauseEditing();
    auto task = make<KPTask_ChooseLocation>();
    task->setAlwaysPrompt(true);
    queueUtilityActionForReminder(reminder, "$$editLocation$$", "Edit Location", { task }, currentLocationArguments(*reminder),
        locationAnswer(WeakPtr<KPRemindersViewController>(this), false));
}

void KPRemindersViewController::chooseLocationAlarmForReminder(const RefPtr<KPReminder>& reminder)
{
    if (!m_editedReminderCell || !reminder)
        return;
    pauseEditing();
    auto task = make<KPTask_ChoiceV2>();
    task->setAlwaysPrompt(true);
    task->setSelectionIn("action_in");
    task->setLocalInVariable("s:savedLocations");
    queueUtilityActionForReminder(reminder, "$$chooseLocation$$", "Choose Location", { task }, currentLocationArguments(*reminder),
        locationAnswer(WeakPtr<KPRemindersViewController>(this), false));
}

// Receives the end of every run started here. A uid that is not in the map belongs to no run of
// this screen, or to one already dealt with, and is ignored.
void KPRemindersViewController::performEnded(KPRuntimeActionContext* context, int64_t result)
{
    if (!context)
        return;
    auto* action = dynamic_cast<KPAction*>(context->action().get());
    if (!action)
        return;
    String uid = action->uid();
    RefPtr<KPReminder> reminder;
    {
        // The lock covers only the lookup. It has to be free again before handlePerformEnded is
        // called, which takes the same lock itself.
        std::lock_guard lock(m_runsLock);
        auto found = m_remindersByActionID.find(uid);
        if (found == m_remindersByActionID.end())
            return;
        reminder = found->second.reminder;
    }
    // A run without an answer handler is one of the reminder's own action. Its glance is read from
    // the context here, and the context itself is kept out of the post, so the later step does not
    // depend on it.
    if (!handlePerformEnded(*context, result, reminder)) {
        RefPtr<KPAction> runAction(action);
        Value glance = context->valueForVariable("$glance");
        RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this), runAction, glance, result, reminder] {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                self->actionRunEnded(runAction, glance, result, reminder);
        });
    }
    std::lock_guard lock(m_runsLock);
    auto found = m_remindersByActionID.find(uid);
    // Erased only if the entry still has the same reminder: while the end was being handled, the
    // lock was free, and a new run for another reminder may have been recorded under the same uid.
    if (found != m_remindersByActionID.end() && found->second.reminder == reminder)
        m_remindersByActionID.erase(found);
}

// Gives true when the run had an answer handler, whatever its result, and the caller then leaves
// out actionRunEnded. The handler is copied under the lock and called after it is released, so it
// may start or look up runs itself.
bool KPRemindersViewController::handlePerformEnded(KPRuntimeActionContext& context, int64_t result, const RefPtr<KPReminder>& reminder)
{
    PerformEndedHandler handler;
    {
        std::lock_guard lock(m_runsLock);
        auto* action = dynamic_cast<KPAction*>(context.action().get());
        auto found = action ? m_remindersByActionID.find(action->uid()) : m_remindersByActionID.end();
        if (found != m_remindersByActionID.end())
            handler = found->second.handler;
    }
    if (!handler)
        return false;
    // Only result 0 carries an answer; the others leave the reminder as it was and merely return
    // to the entry.
    if (result == 0) {
        handler(context, reminder);
        return true;
    }
    // The entry paused for the prompt gets the focus back after the delay, provided this reminder
    // is still the one being typed. The cell is tested a second time because the entry may end
    // during the wait.
    RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this), reminder] {
        RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
        if (!self || !isEditedReminder(self->m_editedReminderCell.get(), *reminder))
            return;
        RunLoop::main().postAfter(RunLoop::Seconds(resumeEditingDelay), [weakSelf] {
            RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
            if (self && self->m_editedReminderCell)
                RefPtr<KPReminderCell>(self->m_editedReminderCell)->startEditing();
        });
    });
    return true;
}

// Reminders' actions.

void KPRemindersViewController::addReminderInputArgument(KPAction& action)
{
    RefPtr<Array> list = action.inputArgumentList();
    if (list) {
        for (const Value& entry : list->items()) {
            if (auto* named = dynamic_cast<KPNamedValue*>(entry.object()); named && named->name() == String("reminder"))
                return;
        }
    }
    // The list is copied and the copy set on the action, so an array that something else may hold
    // is not altered.
    auto updated = list ? Array::create(std::vector<Value>(list->items().begin(), list->items().end())) : Array::create();
    updated->append(Value(KPNamedValue::valueWithName("reminder", String())));
    action.setInputArgumentList(updated);
}

// Attaches an action from the editor to the reminder. A new one gets a uid made for this reminder;
// an edited one keeps its uid, under which its runs are recorded. A reminder that is not being
// typed is saved here, the typed one with its entry.
void KPRemindersViewController::setAction(const RefPtr<KPAction>& action, const RefPtr<KPReminder>& reminder, bool isNewAction, RefPtr<Dictionary> arguments)
{
    if (!action || !reminder)
        return;
    action->setShortUID(String());
    if (isNewAction)
        action->setUid(KPReminderUtils::actionUIDForReminder(reminder.get(), *action));
    addReminderInputArgument(*action);
    reminder->setAction(action);
    if (isEditedReminder(m_editedReminderCell.get(), *reminder)) {
        m_editedReminderCell->setActionIcon(action->decoratedActionIcon());
        // The action's name becomes the title unless the person has changed the title.
        // chooseAction resets that mark, so the next chosen action names the reminder again.
        if (!reminder->titleChanged())
            m_editedReminderCell->setTitle(action->longDisplayName());
    } else {
        updateReminder(reminder);
    }
    if (action->needsInitialization())
        initializeActionForReminder(reminder, arguments);
    if (isNewAction) {
        // The entry was paused for the editor; its end now commits it, whether or not the editor
        // took the keyboard away first.
        if (m_editedReminderCell)
            m_editedReminderCell->setCommitChanges(true);
        stopEditingReminder();
    } else {
        resumeReminderEditing();
    }
}

void KPRemindersViewController::removeActionForReminder(const RefPtr<KPReminder>& reminder)
{
    if (!reminder || !reminder->action())
        return;
    RefPtr<KPAction> action = reminder->action();
    if (isEditedReminder(m_editedReminderCell.get(), *reminder)) {
        RefPtr<KPReminderCell> cell = m_editedReminderCell;
        // Both names are read while the action is still on the reminder, since what happens to the
        // title depends on them. Only a title equal to the action's short name is replaced, by its
        // long name; a title of the person's own stays.
        String longName = action->longDisplayName();
        bool titleWasName = cell->title() == action->name();
        reminder->setAction(nullptr);
        cell->setActionIcon(nullptr);
        if (titleWasName) {
            // Title and glance change inside one pair of updates, so the table measures the row
            // once, with both in place.
            tableView().beginUpdates();
            reminder->setTitle(longName);
            cell->setTitle(longName);
            cell->updateGlanceView();
            tableView().endUpdates();
            if (m_reminderActionSuggestions)
                m_reminderActionSuggestions->reminderChanged(reminder, longName, reminder->calendar());
        }
        resumeReminderEditing();
        reloadKeyboardForEditedReminder();
        return;
    }
    reminder->setAction(nullptr);
    updateReminder(reminder);
}

void KPRemindersViewController::removeActionForReminder(const RefPtr<KPReminder>& reminder, bool withPrompt)
{
    if (!reminder || !reminder->action())
        return;
    if (!withPrompt) {
        removeActionForReminder(reminder);
        return;
    }
    // The question takes the focus from the title, so the entry is paused first. Yes goes through
    // removeAction, which works on the reminder being typed at that moment; any other answer
    // returns to the entry.
    pauseEditing();
    WeakPtr<KPRemindersViewController> weakSelf(this);
    UIAlertControllerExtended::showQuestionWithTitle(title(),
        format("Would you like to delete '%@' action?", { reminder->action()->longDisplayName() }),
        [weakSelf](AlertController&, int32_t option) {
            RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
            if (!self)
                return;
            if (option == UIAlertControllerExtended::OptionYes)
                self->removeAction();
            else if (self->m_editedReminderCell)
                RefPtr<KPReminderCell>(self->m_editedReminderCell)->startEditing();
        },
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
}

void KPRemindersViewController::removeActionWithPrompt()
{
    if (m_editedReminderCell)
        removeActionForReminder(m_editedReminderCell->reminder(), true);
}

void KPRemindersViewController::removeAction()
{
    if (m_editedReminderCell)
        removeActionForReminder(m_editedReminderCell->reminder());
}

void KPRemindersViewController::chooseAction()
{
    if (!m_editedReminderCell || !m_editedReminderCell->reminder())
        return;
    pauseEditing();
    // With the mark reset, setAction may put the name of the chosen action into the title.
    m_editedReminderCell->reminder()->setTitleChanged(false);
    editAction(true);
}

namespace {

KPRemindersViewController::EditActionForReminder& hostEditActionForReminder()
{
    // Never destroyed, so a screen that asks for the handler while the process exits still finds
    // it intact.
    static NeverDestroyed<KPRemindersViewController::EditActionForReminder> handler;
    return handler.get();
}

} // namespace

void KPRemindersViewController::setHostEditActionForReminder(EditActionForReminder handler)
{
    hostEditActionForReminder() = std::move(handler);
}

KPRemindersViewController::EditActionForReminder KPRemindersViewController::editActionHandler() const
{
    // A handler set on this screen wins over the one shared by all screens. Both may be empty, so
    // callers test the result before they use it.
    return m_editActionForReminder ? m_editActionForReminder : hostEditActionForReminder();
}

void KPRemindersViewController::editAction(bool newAction)
{
    if (!m_editedReminderCell)
        return;
    pauseEditing();
    if (auto handler = editActionHandler())
        handler(*this, m_editedReminderCell->reminder(), newAction);
}

// Comes from a row's menu and, unlike editAction, takes its reminder as an argument; no entry has
// to be open or paused.
void KPRemindersViewController::chooseActionForReminder(const RefPtr<KPReminder>& reminder)
{
    if (auto handler = editActionHandler())
        handler(*this, reminder, true);
}

void KPRemindersViewController::editActionForReminder(const RefPtr<KPReminder>& reminder)
{
    if (auto handler = editActionHandler())
        handler(*this, reminder, false);
}

bool KPRemindersViewController::canEditAction() const
{
    // Ends in a test of the action's pointer, so it is true only when the entry has a reminder and
    // that reminder has an action.
    return m_editedReminderCell && m_editedReminderCell->reminder() && m_editedReminderCell->reminder()->action();
}

RefPtr<Dictionary> KPRemindersViewController::reminderVariables(const RefPtr<KPReminder>& reminder, RefPtr<Dictionary> arguments) const
{
    // Unlike the dictionary performActionForReminder builds, this one also carries the action
    // itself, as "$action", for the workflows that are run on it directly.
    auto variables = Dictionary::create({ { Value("reminder"), Value(reminder) }, { Value("$action"), Value(reminder->action()) } });
    if (arguments)
        variables->addEntries(*arguments);
    return variables;
}

void KPRemindersViewController::performActionForReminder(const RefPtr<KPReminder>& reminder)
{
    if (!reminder || !reminder->action())
        return;
    // Ending the entry comes first, so that what was typed is committed before the action runs.
    // The action is read only after that.
    stopEditingReminder();
    RefPtr<KPAction> action = reminder->action();
    // Recorded without an answer handler, so the end of the run goes to actionRunEnded, which
    // updates the reminder and may complete it.
    recordRun(action->uid(), reminder);
    KPActionPerformer::actionPerformer()->queueAction(action, Dictionary::create({ { Value("reminder"), Value(reminder) } }),
        RefPtr<Object>(this), RefPtr<Object>(this));
}

void KPRemindersViewController::initializeActionForReminder(const RefPtr<KPReminder>& reminder, RefPtr<Dictionary> arguments)
{
    if (!reminder || !reminder->action())
        return;
    stopEditingReminder();
    RefPtr<KPAction> action = reminder->action();
    recordRun(action->uid(), reminder);
    action->performInitializationTasks(RefPtr<Object>(this), RefPtr<Object>(this), reminderVariables(reminder, std::move(arguments)));
}

// Runs one workflow of the action instead of the action as a whole. It is recorded under the
// action's own uid, so its end passes through performEnded to actionRunEnded as well, and a glance
// it made is taken over.
void KPRemindersViewController::performMenuWorkflowForReminder(const RefPtr<KPReminder>& reminder, const RefPtr<KPTasks>& workflow)
{
    if (!reminder || !reminder->action() || !workflow)
        return;
    RefPtr<KPAction> action = reminder->action();
    recordRun(action->uid(), reminder);
    action->performTasks(workflow, false, RefPtr<Object>(this), RefPtr<Object>(this), reminderVariables(reminder, nullptr), false);
}

void KPRemindersViewController::performClearGlanceWorkflowForReminder(const RefPtr<KPReminder>& reminder, const RefPtr<KPTasks>& workflow)
{
    performMenuWorkflowForReminder(reminder, workflow);
}

void KPRemindersViewController::actionRunEnded(KPRuntimeActionContext& context, int64_t result, const RefPtr<KPReminder>& reminder)
{
    actionRunEnded(RefPtr<KPAction>(dynamic_cast<KPAction*>(context.action().get())), context.valueForVariable("$glance"), result, reminder);
}

// Carries the outcome of a run over to the reminder and saves it. The reminder may have lost its
// action while the run was going on, and then nothing is changed.
void KPRemindersViewController::actionRunEnded(const RefPtr<KPAction>& runAction, const Value& glanceValue, int64_t result, const RefPtr<KPReminder>& reminder)
{
    RefPtr<KPAction> cachedAction = reminder ? reminder->action() : nullptr;
    if (!cachedAction || !runAction)
        return;
    // A new version, which the cache takes in place of the one the scheduler and other screens may be
    // reading at this moment.
    RefPtr<KPAction> reminderAction(static_cast<KPAction*>(cachedAction->clone().get()));
    // An initialization run is recognised by the class of its action. It marks the action as
    // initialized and, by the test further down, never completes the reminder.
    if (dynamic_cast<KPInitializationAction*>(runAction.get()))
        reminderAction->setInitialized(true);
    reminderAction->calculateDecorationAppUIDs();
    RefPtr<KPGlance> glance(dynamic_cast<KPGlance*>(glanceValue.object()));
    // Set even when it is null, so a run that ends without a glance takes away the one shown
    // before. A glance that is there is pointed at the new version of the action, not at the one
    // it replaces.
    reminderAction->setGlance(glance);
    if (glance)
        glance->setAction(reminderAction.get());
    // These settings can change during a run, for example when access is granted, and are carried
    // over so that the next run starts with them.
    reminderAction->setAccessGranted(runAction->accessGranted());
    reminderAction->setPromptToLaunch(runAction->promptToLaunch());
    reminderAction->setMuteBreakpoints(runAction->muteBreakpoints());
    reminderAction->setEnableLog(runAction->enableLog());
    // A run that failed, was cancelled or stopped leaves the reminder open; a suspended one completes it,
    // as its workflow goes on later.
    RefPtr<KPTasks> tasks = runAction->runtimeTasks();
    if ((result == 0 || result == 3) && tasks && tasks->tasksType() == 1 && !dynamic_cast<KPInitializationAction*>(runAction.get()))
        reminder->setCompleted(true);
    // Until the person gives a title of their own, the title follows the action's name, which a
    // run may have changed.
    if (!reminder->titleChanged())
        reminder->setTitle(runAction->longDisplayName());
    reminder->setAction(reminderAction);
    updateReminder(reminder);
}

void KPRemindersViewController::toggleCompletedReminder(const RefPtr<KPReminder>& reminder, bool skipAction)
{
    if (!reminder)
        return;
    KPFeedbackSupport::feedback(1);
    // An open reminder with an action is not completed here: its action is started, and
    // actionRunEnded completes it if the result allows. Reopening a completed reminder never runs
    // the action, and skipAction completes an open one without it.
    if (!reminder->isCompleted() && reminder->action() && !skipAction) {
        performActionForReminder(reminder);
        return;
    }
    reminder->setCompleted(!reminder->isCompleted());
    if (isEditedReminder(m_editedReminderCell.get(), *reminder)) {
        // The change is saved, but the table update that comes back is not run, since it could
        // replace the cell being typed in. The cell only draws its dates anew.
        if (m_remindersViewGroupDataSource)
            m_remindersViewGroupDataSource->updateReminder(reminder);
        tableView().beginUpdates();
        m_editedReminderCell->updateDates();
        tableView().endUpdates();
        return;
    }
    updateReminder(reminder);
}

void KPRemindersViewController::changeGlanceSizeForReminder(const RefPtr<KPReminder>& reminder, int64_t actionIconSize)
{
    if (!reminder || !reminder->action() || reminder->action()->actionIconSize() == actionIconSize)
        return;
    // A new version, as for the end of a run: the cached one stays as others read it.
    RefPtr<KPAction> action(static_cast<KPAction*>(reminder->action()->clone().get()));
    action->setActionIconSize(actionIconSize);
    reminder->setAction(action);
    updateReminder(reminder);
}

// The reminder menu, swipes and the selection.

bool KPRemindersViewController::canEditRowAtIndexPath(TableView&, IndexPath path)
{
    // No row can be swiped or edited while an entry is open, and the add row at no time, as it has
    // no reminder.
    if (m_editedReminderCell)
        return false;
    return reminderAtIndexPath(path) != nullptr;
}

std::vector<RefPtr<ContextualAction>> KPRemindersViewController::trailingSwipeActionsForRowAtIndexPath(TableView& table, IndexPath path)
{
    if (!canEditRowAtIndexPath(table, path))
        return {};
    WeakPtr<KPRemindersViewController> weakSelf(this);
    // The platform's default row action is its destructive one.
    auto remove = ContextualAction::create(ContextualAction::Style::Destructive, "Delete", [weakSelf, path](ContextualAction&, std::function<void(bool)> completion) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->deleteReminderAtIndexPath(path);
        if (completion)
            completion(true);
    });
    auto more = ContextualAction::create(ContextualAction::Style::Normal, "More...", [weakSelf, path](ContextualAction&, std::function<void(bool)> completion) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef()) {
            if (RefPtr<KPReminder> reminder = self->reminderAtIndexPath(path))
                self->showContextMenuForReminder(reminder);
        }
        if (completion)
            completion(true);
    });
    more->setBackgroundColor(Color::create(0.5, 0.5, 1, 1));
    return { remove, more };
}

void KPRemindersViewController::showContextMenuForReminder(const RefPtr<KPReminder>& reminder)
{
    if (!reminder)
        return;
    // The row's place is remembered before the menu opens, because a popover shown for it later
    // without a bar button is anchored there.
    if (std::optional<IndexPath> path = indexPathForReminder(*reminder))
        m_contextMenuReminderRect = tableView().rectForRowAtIndexPath(*path);
    KPContextMenuController::show(contextActionMenuGroupForReminder(reminder), nullptr, RefPtr<ViewController>(this));
}

RefPtr<KPContextMenuActionGroup> KPRemindersViewController::contextActionMenuGroupForReminder(const RefPtr<KPReminder>& reminder)
{
    WeakPtr<KPRemindersViewController> weakSelf(this);
    // Wraps an effect together with the reminder, so that an entry works on the reminder the menu
    // was opened for even if the rows have moved since. The screen is held weakly and the reminder
    // strongly.
    auto entry = [weakSelf, reminder](const String& title, std::function<void(KPRemindersViewController&, const RefPtr<KPReminder>&)> effect,
                     int64_t style = KPContextMenuAction::Default) -> RefPtr<KPContextMenuAction> {
        return KPContextMenuAction::actionWithTitle(title, style, [weakSelf, reminder, effect](KPContextMenuAction&) {
            if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
                effect(*self, reminder);
        });
    };
    const String tick = String::fromUTF8("\xE2\x9C\x93");
    // Fills the last placeholder of a title with the mark or with nothing: for a size of 2, "Large
    // %@" gets the mark, and the other sizes get an empty string.
    auto ticked = [&](bool condition) { return condition ? tick : String::empty(); };
    RefPtr<KPAction> action = reminder->action();

    std::vector<RefPtr<KPContextMenuAction>> actionEntries;
    actionEntries.push_back(entry("Choose", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.chooseActionForReminder(r); }));
    if (action) {
        actionEntries.push_back(entry("Edit", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.editActionForReminder(r); }));
        actionEntries.push_back(entry("Copy", [](KPRemindersViewController&, const RefPtr<KPReminder>&) { Log::write("Action > Copy"); }));
        actionEntries.push_back(entry("Delete", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.removeActionForReminder(r); }));
        if (action->glance()) {
            int64_t size = action->actionIconSize();
            std::vector<RefPtr<KPContextMenuAction>> sizes;
            const std::pair<const char*, int64_t> choices[] = { { "Small %@", 1 }, { "Large %@", 2 }, { "Wide %@", 4 } };
            for (const auto& [titleFormat, value] : choices) {
                // Copied into a variable of its own for the closure, as C++17 does not allow a
                // lambda to capture a structured binding.
                int64_t chosen = value;
                sizes.push_back(entry(format(titleFormat, { ticked(size == chosen) }),
                    [chosen](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.changeGlanceSizeForReminder(r, chosen); }));
            }
            // The custom size is offered when it is in use or when the action defines one larger
            // than a single cell: 2 columns by 1 row gives "Custom (2x1)", while 1 by 1 with
            // another size chosen gives no entry.
            if (size == 8 || action->customActionIconSizeCols() > 1 || action->customActionIconSizeRows() > 1) {
                sizes.push_back(entry(format("Custom (%dx%d) %@", { int64_t(action->customActionIconSizeCols()), int64_t(action->customActionIconSizeRows()), ticked(size == 8) }),
                    [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.changeGlanceSizeForReminder(r, 8); }));
            }
            actionEntries.push_back(KPContextMenuActionGroup::actionGroupWithTitle("Glance Size", std::move(sizes)));
            // The action's own workflow for clearing the glance is preferred. If it is missing or
            // disabled, the default one is used, and without that the entry is left out.
            RefPtr<KPTasks> clear = action->clearGlanceWorkflow();
            if (!clear || clear->disabled())
                clear = action->defaultClearGlanceWorkflow();
            if (clear) {
                actionEntries.push_back(entry(clear->expandedDisplayName(), [clear](KPRemindersViewController& self, const RefPtr<KPReminder>& r) {
                    self.performClearGlanceWorkflowForReminder(r, clear);
                }));
            }
        }
    }
    std::vector<RefPtr<KPContextMenuAction>> entries;
    entries.push_back(KPContextMenuActionGroup::actionGroupWithTitle("Action", std::move(actionEntries)));
    // Complete hands the decision to toggleCompletedReminder, which runs the action first if there
    // is one. The entry that skips the action is offered only where there is an action to skip.
    if (reminder->isCompleted()) {
        entries.push_back(entry("Un-Complete", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.toggleCompletedReminder(r, true); }));
    } else {
        entries.push_back(entry("Complete", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.toggleCompletedReminder(r, false); }));
        if (action)
            entries.push_back(entry("Complete (Skip Action)", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.toggleCompletedReminder(r, true); }));
    }
    std::vector<RefPtr<KPContextMenuAction>> priorities;
    // Apart from 0 for none, a smaller number means a higher priority: 1 is high, 5 medium, 9 low.
    // A reminder with a value in between, say 3, has no mark on any of the entries.
    const std::pair<const char*, uint64_t> levels[] = { { "None %@", 0 }, { "Low %@", 9 }, { "Medium %@", 5 }, { "High %@", 1 } };
    for (const auto& [titleFormat, value] : levels) {
        uint64_t level = value;
        priorities.push_back(entry(format(titleFormat, { ticked(reminder->priority() == level) }),
            [level](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.setReminderPriority(r, level); }));
    }
    entries.push_back(KPContextMenuActionGroup::actionGroupWithTitle("Priority", std::move(priorities)));
    // The state is captured with the title, so the entry does what its title says even if the flag
    // was changed after the menu was built.
    bool flagged = reminder->flagged();
    entries.push_back(entry(flagged ? "Clear Flag" : "Flag", [flagged](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.setReminderFlagged(r, !flagged); }));
    if (action && action->initializationTasks() && action->initializationTasks()->tasks() && action->initializationTasks()->tasks()->count() > 0)
        entries.push_back(entry("Reset", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.initializeActionForReminder(r, nullptr); }));
    if (action && action->workflows()) {
        for (const Value& item : action->workflows()->items()) {
            RefPtr<KPTasks> workflow(dynamic_cast<KPTasks*>(item.object()));
            // Only enabled workflows of type 16 that are meant for the menu become entries; a list
            // item that is not a workflow at all is passed over as well.
            if (!workflow || workflow->disabled() || !workflow->includeInMenu() || workflow->tasksType() != 16)
                continue;
            entries.push_back(entry(workflow->expandedDisplayName(), [workflow](KPRemindersViewController& self, const RefPtr<KPReminder>& r) {
                self.performMenuWorkflowForReminder(r, workflow);
            }));
        }
    }
    entries.push_back(entry("Delete", [](KPRemindersViewController& self, const RefPtr<KPReminder>& r) { self.deleteReminder(r); }, KPContextMenuAction::Destructive));
    return KPContextMenuActionGroup::actionGroupWithTitle(reminder->displayTitle(), std::move(entries));
}

bool KPRemindersViewController::isSelectedReminder(const KPReminder& reminder) const
{
    return std::any_of(m_selectedReminders.begin(), m_selectedReminders.end(),
        [&](const RefPtr<KPReminder>& selected) { return sameReminder(*selected, reminder); });
}

bool KPRemindersViewController::toggleSelectedReminder(const RefPtr<KPReminder>& reminder)
{
    if (!reminder)
        return false;
    bool selected = !isSelectedReminder(*reminder);
    setSelectedReminder(reminder, selected);
    return selected;
}

void KPRemindersViewController::setSelectedReminder(const RefPtr<KPReminder>& reminder, bool selected)
{
    if (!reminder)
        return;
    // Any earlier entry for the same reminder is removed first, so selecting it twice does not
    // list it twice, and the bulk actions treat it once.
    std::erase_if(m_selectedReminders, [&](const RefPtr<KPReminder>& each) { return sameReminder(*each, *reminder); });
    if (selected)
        m_selectedReminders.push_back(reminder);
    // A reminder scrolled out of view has no cell to mark; the selection holds it all the same.
    if (KPReminderCell* cell = cellForReminder(*reminder))
        cell->setChecked(selected);
    remindersSelectionChanged();
}

void KPRemindersViewController::selectAllReminders()
{
    m_selectedReminders.clear();
    if (m_remindersViewGroupDataSource) {
        for (const RefPtr<KPReminderGroup>& group : m_remindersViewGroupDataSource->reminderGroups()) {
            for (const RefPtr<KPReminder>& reminder : group->reminders()) {
                // Guards against a reminder that stands in more than one group: it must be in the
                // selection only once, or toggling completion would flip it twice and leave it
                // unchanged.
                if (!isSelectedReminder(*reminder))
                    m_selectedReminders.push_back(reminder);
            }
        }
    }
    if (isViewLoaded()) {
        for (const RefPtr<TableViewCell>& shown : tableView().visibleCells()) {
            if (auto* cell = dynamic_cast<KPReminderCell*>(shown.get()))
                cell->setChecked(true);
        }
    }
    remindersSelectionChanged();
}

void KPRemindersViewController::selectNoneReminders()
{
    // The selection is emptied before the toolbar is set up at the end, since the toolbar chooses
    // its layout by it. refresh and the bulk actions call this too.
    m_selectedReminders.clear();
    if (isViewLoaded()) {
        for (const RefPtr<TableViewCell>& shown : tableView().visibleCells()) {
            if (auto* cell = dynamic_cast<KPReminderCell*>(shown.get()))
                cell->setChecked(false);
        }
    }
    remindersSelectionChanged();
}

void KPRemindersViewController::remindersSelectionChanged()
{
    setupToolbarItems();
}

void KPRemindersViewController::completeSelectedRemindersWithPrompt()
{
    // The question is asked only if completing would pass over an action. Reminders that are
    // already completed do not count, as they are reopened, and reopening runs no action.
    bool withActions = std::any_of(m_selectedReminders.begin(), m_selectedReminders.end(),
        [](const RefPtr<KPReminder>& reminder) { return !reminder->isCompleted() && reminder->action(); });
    if (!withActions) {
        toggleCompletionSelectedReminders();
        return;
    }
    WeakPtr<KPRemindersViewController> weakSelf(this);
    UIAlertControllerExtended::showQuestionWithTitle(title(),
        "There some selected reminders with actions which will not be performed during completion. Would you like to complete selected reminders anyway?",
        [weakSelf](AlertController&, int32_t option) {
            RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
            if (self && option == UIAlertControllerExtended::OptionYes)
                self->toggleCompletionSelectedReminders();
        },
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
}

void KPRemindersViewController::toggleCompletionSelectedReminders()
{
    // Works on a copy, because anything that leads to a refresh on the way clears
    // m_selectedReminders. Each reminder is flipped by itself: of one open and one completed
    // reminder, the first is completed and the second reopened.
    KPReminders reminders = m_selectedReminders;
    for (const RefPtr<KPReminder>& reminder : reminders)
        reminder->setCompleted(!reminder->isCompleted());
    if (m_remindersViewGroupDataSource)
        runUpdate(m_remindersViewGroupDataSource->updateReminders(reminders));
    selectNoneReminders();
}

void KPRemindersViewController::moveSelectedReminders()
{
    RefPtr<KPRemindersDataSource> store = m_remindersViewGroupDataSource ? m_remindersViewGroupDataSource->remindersDataSource() : nullptr;
    if (!store)
        return;
    KPCalendars calendars = store->calendars();
    // Puts the templates behind the other lists. The sort is stable, so both parts keep the
    // store's order: list A, template T, list B becomes A, B, T.
    std::stable_sort(calendars.begin(), calendars.end(),
        [](const RefPtr<KPCalendar>& a, const RefPtr<KPCalendar>& b) { return !a->isTemplate() && b->isTemplate(); });
    auto chooser = KPChooserView::newInstance();
    chooser->setIndexHidden(true);
    auto items = Array::create();
    for (const RefPtr<KPCalendar>& calendar : calendars)
        items->append(Value(calendar));
    chooser->setItems(items);
    chooser->setSingeSelection(true);
    chooser->setTitle("Select List to");
    auto segments = make<SegmentedControl>(std::vector<String> { "Move Reminder(s)", "Copy Reminder(s)" });
    segments->setSelectedSegmentIndex(0);
    segments->setAccessibilityIdentifier("moveOrCopy");
    segments->setFrame({ { 0, 0 }, { 300, 44 } });
    // The control is needed in two places: in the table's header, where it is seen, and in the
    // custom data, where itemSelected reads whether to move or to copy.
    chooser->setCustomData(Value(segments));
    chooser->tableView().setTableHeaderView(segments);
    chooser->setChooserViewDelegate(this);
    m_listChooserView = chooser;
    presentPopover(chooser, m_btnMove);
}

void KPRemindersViewController::moveOrCopySelectedRemindersToCalendar(const RefPtr<KPCalendar>& calendar, bool move)
{
    if (!calendar)
        return;
    KPReminders collected;
    for (const RefPtr<KPReminder>& reminder : m_selectedReminders) {
        RefPtr<KPCalendar> current = reminder->calendar();
        // Moving a reminder to the list it is already in would change nothing, so it is left out.
        // Copying within the same list goes ahead and gives a second reminder.
        if (move && current && current->isEqual(*calendar))
            continue;
        // When copying, only the copy gets the new list, and the original stays as it is. Both
        // kinds then go through one updateReminders call, which gives one update of the table.
        RefPtr<KPReminder> target = move ? reminder : reminder->copy();
        target->setCalendar(calendar);
        collected.push_back(target);
    }
    if (m_remindersViewGroupDataSource)
        runUpdate(m_remindersViewGroupDataSource->updateReminders(collected));
    selectNoneReminders();
}

void KPRemindersViewController::deleteSelectedRemindersWithPrompt()
{
    WeakPtr<KPRemindersViewController> weakSelf(this);
    UIAlertControllerExtended::showQuestionWithTitle(title(),
        format("Would you like to delete %d reminders?", { int64_t(m_selectedReminders.size()) }),
        [weakSelf](AlertController&, int32_t option) {
            RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
            if (self && option == UIAlertControllerExtended::OptionYes)
                self->deleteSelectedReminders();
        },
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
}

void KPRemindersViewController::deleteSelectedReminders()
{
    // Copied for the same reason as in toggleCompletionSelectedReminders: the member may be
    // cleared while the deletion is still being carried out.
    KPReminders reminders = m_selectedReminders;
    if (m_remindersViewGroupDataSource)
        runUpdate(m_remindersViewGroupDataSource->deleteReminders(reminders));
    selectNoneReminders();
}

// The keyboard bar.

RefPtr<KPSupplementalKeyboard> KPRemindersViewController::createSupplementalKeyboard()
{
    return make<KPReminderActionsKeyboard>();
}

std::vector<Value> KPRemindersViewController::supplementalKeyboardValues(View&)
{
    std::vector<Value> items;
    // Without an entry there is no reminder for the keys to act on, so the bar gets no keys.
    if (!m_editedReminderCell || !m_editedReminderCell->reminder())
        return items;
    for (RefPtr<KPSupplementalKeyboardKeyAction>& key : reminderKeyboardItems(m_editedReminderCell->reminder()))
        items.emplace_back(std::move(key));
    return items;
}

// Makes all keys anew for the given reminder; they hold it in their handlers, so the bar has to be
// reloaded when the entry goes on to another reminder.
std::vector<RefPtr<KPSupplementalKeyboardKeyAction>> KPRemindersViewController::reminderKeyboardItems(const RefPtr<KPReminder>& reminder)
{
    if (!reminder)
        return {};
    return { getActionKeyboardAction(reminder), getLocationKeyboardAction(reminder), getScheduleKeyboardAction(reminder),
        getPriorityKeyboardAction(reminder), getTagsKeyboardAction(reminder), getFlaggedKeyboardAction(reminder) };
}

namespace {

RefPtr<Image> keyImage(const char* name)
{
    return KPBundleImage::named(name);
}

using ScreenMethod = std::function<void(KPRemindersViewController&)>;

RefPtr<KPSupplementalKeyboardKeyAction> propertyKey(KPRemindersViewController& screen, const String& title, RefPtr<Image> icon,
    RefPtr<Image> selectedIcon, ScreenMethod effect)
{
    auto key = make<KPReminderPropertyKeyboardKeyAction>();
    // Keys belong to the keyboard bar and may outlast the screen, so they hold it weakly.
    WeakPtr<KPRemindersViewController> weakScreen(&screen);
    key->initWithTitle(title, KPReminderKeyboardKeyAction::labelTinted(icon), KPReminderKeyboardKeyAction::labelTinted(selectedIcon), false,
        [weakScreen, effect](KPSupplementalKeyboardKeyAction&) {
            if (RefPtr<KPRemindersViewController> screen = weakScreen.strongRef())
                effect(*screen);
        },
        [](KPSupplementalKeyboardKeyAction&) { return false; });
    return key;
}

// A first-row key whose selected state follows the reminder.
RefPtr<KPReminderKeyboardKeyAction> firstRowKey(const char* icon, const char* selectedIcon, std::function<bool()> selected,
    KPSupplementalKeyboardKeyAction::Actions keys)
{
    // The condition is called here for the key's first state and only then moved into the update
    // handler, which asks it again later. Moved earlier, it would be empty at this call.
    auto key = KPReminderKeyboardKeyAction::actionWithTitle(String(), keyImage(icon), selectedIcon ? keyImage(selectedIcon) : nullptr, selected(), std::move(keys));
    key->setUpdateHandler(KPReminderKeyboardKeyAction::selectedWhile(std::move(selected)));
    return key;
}

} // namespace

RefPtr<KPSupplementalKeyboardKeyAction> KPRemindersViewController::getActionKeyboardAction(const RefPtr<KPReminder>& reminder)
{
    // The action key takes one of three forms. With an action it opens the commands for that
    // action; without one it lists the suggestions, if there are any; otherwise a tap goes
    // straight to choosing an action.
    if (RefPtr<KPAction> action = reminder->action()) {
        KPSupplementalKeyboardKeyAction::Actions keys;
        keys.push_back(propertyKey(*this, "|Add", keyImage("add"), nullptr, [](KPRemindersViewController& self) { self.chooseAction(); }));
        keys.push_back(propertyKey(*this, "|Edit", keyImage("compose"), nullptr, [](KPRemindersViewController& self) { self.editAction(false); }));
        if (action->initializationTasks() && action->initializationTasks()->tasks() && action->initializationTasks()->tasks()->count() > 0) {
            keys.push_back(propertyKey(*this, "|Reset", keyImage("download-box"), nullptr, [reminder](KPRemindersViewController& self) {
                self.initializeActionForReminder(reminder, nullptr);
            }));
        }
        keys.push_back(propertyKey(*this, "|Delete", keyImage("delete"), nullptr, [](KPRemindersViewController& self) { self.removeActionWithPrompt(); }));
        return KPReminderKeyboardKeyAction::actionWithTitle(String(), keyImage("action-selected"), keyImage("action-selected"), true, std::move(keys));
    }
    if (!m_availableReminderActionSuggestions.empty()) {
        KPSupplementalKeyboardKeyAction::Actions keys;
        // The first key stands for no suggestion at all and is followed by one key for each
        // suggestion, in the order given.
        keys.push_back(KPReminderActionSuggestionKeyboardKeyAction::actionWithReminderActionSuggestion(nullptr, reminder, *this));
        bool fine = false;
        for (const RefPtr<KPReminderActionSuggestion>& suggestion : m_availableReminderActionSuggestions) {
            keys.push_back(KPReminderActionSuggestionKeyboardKeyAction::actionWithReminderActionSuggestion(suggestion, reminder, *this));
            fine = fine || suggestion->fine();
        }
        auto key = make<KPReminderKeyboardKeyAction>();
        key->initWithTitle(String(), nullptr, std::move(keys));
        // One fine suggestion is enough to colour the whole key. The icon is then tinted here, and
        // the key is told to keep that colour. Without a fine one, the icon depends only on
        // whether something has been typed.
        if (fine) {
            key->setKeepIconColor(true);
            RefPtr<Image> favorite = keyImage("action-favorite");
            key->setKeyIcon(favorite ? UIImageExtended::imageWithTintColor(*favorite, *SystemColors::orange()) : nullptr);
        } else {
            bool typed = m_editedReminderCell && !m_editedReminderCell->title().isEmpty();
            key->setKeyIcon(keyImage(typed ? "action-favorite" : "action"));
        }
        return key;
    }
    auto key = make<KPReminderKeyboardKeyAction>();
    WeakPtr<KPRemindersViewController> weakSelf(this);
    key->initWithTitle(String(), nullptr, [weakSelf](KPSupplementalKeyboardKeyAction&) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->chooseAction();
    });
    key->setKeyIcon(keyImage("action"));
    key->setUpdateHandler([](KPSupplementalKeyboardKeyAction&) { return false; });
    return key;
}

RefPtr<KPSupplementalKeyboardKeyAction> KPRemindersViewController::getLocationKeyboardAction(const RefPtr<KPReminder>& reminder)
{
    KPSupplementalKeyboardKeyAction::Actions keys;
    keys.push_back(propertyKey(*this, "|Current", keyImage("map-location"), keyImage("map-location"),
        [reminder](KPRemindersViewController& self) { self.setupCurrentLocationAlarmForReminder(reminder); }));
    keys.push_back(propertyKey(*this, "|Define", keyImage(reminder->hasLocationAlarms() ? "location-arrow-selected" : "location-arrow"), nullptr,
        [reminder](KPRemindersViewController& self) { self.editLocationAlarmForReminder(reminder); }));
    keys.push_back(propertyKey(*this, "|Choose", keyImage("list"), nullptr,
        [reminder](KPRemindersViewController& self) { self.chooseLocationAlarmForReminder(reminder); }));
    // Direction and deletion are offered only when there is a place alarm to change. The direction
    // comes from the first such alarm, the same one that setAlarmProximityForReminder and
    // updateLocationAlarmForReminder work on.
    if (reminder->hasLocationAlarms()) {
        std::vector<CalendarAlarm> alarms = reminder->alarms();
        auto first = std::find_if(alarms.begin(), alarms.end(), [](const CalendarAlarm& alarm) { return alarm.hasStructuredLocation(); });
        CalendarAlarm::Proximity proximity = first == alarms.end() ? CalendarAlarm::Proximity::None : first->proximity;
        const char* title = proximity == CalendarAlarm::Proximity::Leave ? "|Leave" : "|Enter";
        const char* icon = proximity == CalendarAlarm::Proximity::None ? "input" : proximity == CalendarAlarm::Proximity::Enter ? "input-selected" : "output-selected";
        // The key's title names the present direction, and a tap asks for the next value: 2 from
        // Enter, and 1 from Leave or from no direction. With no direction the title reads
        // "|Enter", but the icon is the unselected one.
        int64_t next = proximity == CalendarAlarm::Proximity::Enter ? 2 : 1;
        keys.push_back(propertyKey(*this, title, keyImage(icon), nullptr,
            [reminder, next](KPRemindersViewController& self) { self.setAlarmProximityForReminder(reminder, next); }));
        keys.push_back(propertyKey(*this, "|Delete", keyImage("delete"), nullptr,
            [reminder](KPRemindersViewController& self) { self.updateLocationAlarmForReminder(reminder, nullptr); }));
    }
    return firstRowKey("location-pin", "location-pin-selected", [reminder] { return reminder->hasLocationAlarms(); }, std::move(keys));
}

RefPtr<KPSupplementalKeyboardKeyAction> KPRemindersViewController::getScheduleKeyboardAction(const RefPtr<KPReminder>& reminder)
{
    KPSupplementalKeyboardKeyAction::Actions keys;
    RefPtr<KPCalendar> list = reminder->calendar();
    // In a list of type 3 the due date is kept as a number relative to a later day, not as a date:
    // -1, -2 and -3 stand for today, tomorrow and the weekend, and positive numbers count days, so
    // 14 is "in 14 days".
    if (list && list->calendarType() == 3) {
        const std::pair<const char*, int32_t> relatives[] = { { "|Today", -1 }, { "|Tomorrow", -2 }, { "|Weekend", -3 },
            { "|in 7 days", 7 }, { "|in 14 days", 14 }, { "|in 30 days", 30 } };
        for (const auto& [title, value] : relatives)
            keys.push_back(KPReminderRelativeDueDateKeyboardKeyAction::actionWithTitle(title, reminder, value, *this));
    } else {
        ItemDateComponents today = KPReminderDates::allDayDateComponents(Clock::now());
        ItemDateComponents tomorrow = today;
        // The day is raised without carrying over: on 31 January this is day 32 of January. The
        // comparison with the reminder's due date further down allows for that.
        tomorrow.day += 1;
        ItemDateComponents weekend = today;
        int weekday = NSDateExtended::weekday(Clock::now());
        // Adds the days that are left up to weekday 7: weekday 3 gives 7 - 3 = 4 days, and weekday
        // 7 gives a full week instead of 0, so the key does not repeat today.
        weekend.day += weekday == 7 ? 7 : 7 - weekday;
        keys.push_back(KPReminderDueDateKeyboardKeyAction::actionWithRemindersViewController(*this, reminder, today, "%@|Today", false));
        keys.push_back(KPReminderDueDateKeyboardKeyAction::actionWithRemindersViewController(*this, reminder, tomorrow, "%@|Tomorrow", false));
        // On weekday 6 the weekend is one day ahead, the same as tomorrow, and a second key for
        // that day is left out.
        bool weekendIsTomorrow = sameDay(weekend, tomorrow);
        if (!weekendIsTomorrow)
            keys.push_back(KPReminderDueDateKeyboardKeyAction::actionWithRemindersViewController(*this, reminder, weekend, "%@|Weekend", false));
        // The Custom key shows a date only if the due date is none of the days on the other keys.
        // Each of those days is compared in its raw and its normalised form: for a due date of 1
        // February, looked at on 31 January, only the normalised tomorrow matches.
        std::optional<ItemDateComponents> custom;
        if (std::optional<ItemDateComponents> due = reminder->dueDateComponents()) {
            ItemDateComponents normalisedTomorrow = KPReminderDates::allDayDateComponents(NSDateExtended::incDay(Clock::now(), 1));
            ItemDateComponents normalisedWeekend = KPReminderDates::allDayDateComponents(KPReminderDates::weekend());
            if (!sameDay(*due, today) && !sameDay(*due, tomorrow) && !sameDay(*due, normalisedTomorrow) && !sameDay(*due, weekend)
                && !sameDay(*due, normalisedWeekend))
                custom = due;
        }
        keys.push_back(KPReminderDueDateKeyboardKeyAction::actionWithRemindersViewController(*this, reminder, custom, "%@|Custom", true));
    }
    // Selected for a fixed date as well as for a relative one, so the same condition serves both
    // kinds of list.
    return firstRowKey("clock", "clock-selected",
        [reminder] { return reminder->dueDateComponents().has_value() || reminder->relativeDueDate() != 0; }, std::move(keys));
}

RefPtr<KPSupplementalKeyboardKeyAction> KPRemindersViewController::getPriorityKeyboardAction(const RefPtr<KPReminder>& reminder)
{
    KPSupplementalKeyboardKeyAction::Actions keys;
    // The same numbers as in the reminder's menu. The first-row key counts as selected for
    // anything but 0, including a value that none of these four keys stands for.
    const std::pair<const char*, uint64_t> levels[] = { { "\xE2\xA8\xAF|None", 0 }, { "!|Low", 9 }, { "!!|Medium", 5 }, { "!!!|High", 1 } };
    for (const auto& [title, value] : levels)
        keys.push_back(KPReminderPriorityKeyboardKeyAction::actionWithTitle(String::fromUTF8(title), reminder, value, *this));
    return firstRowKey("priority", "priority-selected", [reminder] { return reminder->priority() != 0; }, std::move(keys));
}

RefPtr<KPSupplementalKeyboardKeyAction> KPRemindersViewController::getTagsKeyboardAction(const RefPtr<KPReminder>& reminder)
{
    // The reminder's own tags come first, sorted, and then the store's other tags, each tag once:
    // with shop on the reminder and home and shop in the store, the keys are shop, home.
    std::vector<String> tags = KPReminderImpl::sortedTagsForReminder(*reminder);
    RefPtr<KPRemindersDataSource> store = m_remindersViewGroupDataSource ? m_remindersViewGroupDataSource->remindersDataSource() : nullptr;
    if (store) {
        for (const String& tag : store->tags()) {
            if (std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
        }
    }
    KPSupplementalKeyboardKeyAction::Actions keys;
    // The first key has no title and no tag and comes before the keys of the real tags.
    keys.push_back(KPReminderTagKeyboardKeyAction::actionWithTitle(String(), reminder, String(), *this));
    for (const String& tag : tags)
        keys.push_back(KPReminderTagKeyboardKeyAction::actionWithTitle(tag, reminder, tag, *this));
    return firstRowKey("tag", "tag-selected", [reminder] { return !reminder->tags().empty(); }, std::move(keys));
}

RefPtr<KPSupplementalKeyboardKeyAction> KPRemindersViewController::getFlaggedKeyboardAction(const RefPtr<KPReminder>& reminder)
{
    // A missing image is passed on as null instead of being resized.
    auto fit = [](const char* name) {
        RefPtr<Image> image = keyImage(name);
        return image ? UIImageExtended::resizeImageToFitSize(image, { 24, 24 }, 0) : nullptr;
    };
    auto key = firstRowKey("flag", "flag-selected", [reminder] { return reminder->flagged(); }, {});
    // Both icons made by firstRowKey are replaced with versions fitted to 24 by 24.
    key->setKeyIcon(fit("flag"));
    key->setSelectedIcon(fit("flag-selected"));
    WeakPtr<KPRemindersViewController> weakSelf(this);
    // The flag is read at the tap, not when the key is made, so repeated taps on the same key
    // switch it on and off.
    key->setHandler([weakSelf, reminder](KPSupplementalKeyboardKeyAction&) {
        if (RefPtr<KPRemindersViewController> self = weakSelf.strongRef())
            self->setReminderFlagged(reminder, !reminder->flagged());
    });
    return key;
}

void KPRemindersViewController::reminderActionSuggestionsAvailable(KPReminderActionSuggestions&, const KPReminderActionSuggestionList& suggestions)
{
    // The list is copied into the post, as the reference need not be valid any more when the main
    // loop gets to it.
    RunLoop::main().post([weakSelf = WeakPtr<KPRemindersViewController>(this), suggestions] {
        RefPtr<KPRemindersViewController> self = weakSelf.strongRef();
        if (!self)
            return;
        // The same suggestions in the same order leave the keyboard alone, so it is not rebuilt
        // under the person's fingers for nothing. The sizes are compared first, since std::equal
        // takes the length from the first list only and would read past a shorter second one.
        bool same = suggestions.size() == self->m_availableReminderActionSuggestions.size()
            && std::equal(suggestions.begin(), suggestions.end(), self->m_availableReminderActionSuggestions.begin(),
                [](const auto& a, const auto& b) { return a == b || (a && b && a->isEqual(*b)); });
        if (same)
            return;
        self->m_availableReminderActionSuggestions = suggestions;
        // The bar shows suggestions only for a reminder without an action, so only then is it
        // rebuilt. The list is stored in any case, and the bar takes it up the next time it is
        // built.
        if (self->m_editedReminderCell && self->m_editedReminderCell->reminder() && !self->m_editedReminderCell->reminder()->action())
            self->reloadKeyboardForEditedReminder();
    });
}
