/*
 * Runs the reminders area as a split view, with the lists in the primary column and the reminders
 * of the chosen list in the secondary one. The first appearance asks for access to reminders; once
 * granted, the data source is prepared and only then are the lists screen and the counter service
 * started. Later appearances and disappearances just resume and stop the counting. As split view
 * delegate it also moves the reminders screen between the two columns and the single stack of a
 * collapsed view, carrying the list's colour to the title.
 */
#include "reminders/KPRemindersHostViewController.h"

#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminderCounterService.h"
#include "reminders/KPRemindersEditorPresenters.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "reminders/KPCalendar.h"
#include "runtime/ClassBuilder.h"
#include "services/KPEventStoreSupport.h"
#include "text/TextAttributes.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRemindersHostViewController)

RefPtr<KPRemindersHostViewController> KPRemindersHostViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPRemindersHostViewController>();
}

// The lists screen is made before the body runs, as both columns are filled from it. The secondary
// column starts with its placeholder for no selection.
KPRemindersHostViewController::KPRemindersHostViewController()
    : m_calendarsViewController(KPCalendarsViewController::newInstance())
{
    setViewController(m_calendarsViewController, Column::Primary);
    setViewController(m_calendarsViewController->noCalendarSelectedViewController(), Column::Secondary);
    KPRemindersEditorPresenters::install();
}

KPRemindersHostViewController::~KPRemindersHostViewController()
{
    KPRemindersEditorPresenters::uninstall();
}

// Null until access has been granted and a data source was found, so callers must check it.
const RefPtr<KPReminderCounterService>& KPRemindersHostViewController::reminderCounterService() const
{
    return m_reminderCounterService;
}

RefPtr<SegmentedControl> KPRemindersHostViewController::activitySwitcher() const
{
    return m_calendarsViewController->activitySwitcher();
}

void KPRemindersHostViewController::setActivitySwitcher(RefPtr<SegmentedControl> switcher)
{
    m_calendarsViewController->setActivitySwitcher(std::move(switcher));
}

uint64_t KPRemindersHostViewController::activityIndex() const
{
    return m_calendarsViewController->activityIndex();
}

void KPRemindersHostViewController::setActivityIndex(uint64_t index)
{
    m_calendarsViewController->setActivityIndex(index);
}

void KPRemindersHostViewController::viewDidLoad()
{
    SplitViewController::viewDidLoad();
    setPreferredDisplayMode(OneBesideSecondary);
    // Makes the split view ask this object how to collapse and separate, which the last methods
    // below answer.
    setDelegate(this);
}

void KPRemindersHostViewController::viewWillAppear(bool animated)
{
    SplitViewController::viewWillAppear(animated);
    setPreferredPrimaryColumnWidthFraction(0.35);
    setMaximumPrimaryColumnWidth(500);
    setMinimumPrimaryColumnWidth(320);
    // Skipped on the first appearance, when ready starts the counting instead. On later ones it
    // restarts what viewWillDisappear stopped.
    if (m_ready && m_reminderCounterService) {
        m_reminderCounterService->refresh();
        m_reminderCounterService->startRefreshing();
    }
}

void KPRemindersHostViewController::viewDidAppear(bool animated)
{
    SplitViewController::viewDidAppear(animated);
    WeakPtr<KPRemindersHostViewController> weak { RefPtr<KPRemindersHostViewController>(this) };
    if (!m_ready) {
        // The answer is posted to the main loop, so accessGranted runs there whichever thread
        // reports it. The references are weak because the host may be gone by then. Until the host
        // is ready, each appearance asks again.
        KPEventStoreSupport::eventStoreSupport()->accessEvents(this, KPEventStoreSupport::entityTypeReminder, [weak] {
            RunLoop::main().post([weak] {
                if (RefPtr<KPRemindersHostViewController> host = weak.strongRef())
                    host->accessGranted();
            });
        }, {});
        return;
    }
    if (m_calendarsViewController->calendarIdentifierToSelect().isEmpty())
        return;
    // Reached only by a host that was already ready and has a list waiting to be selected; the
    // delay gives the appearance time to finish.
    RunLoop::main().postAfter(RunLoop::Seconds(showCalendarDelay), [weak] {
        if (RefPtr<KPRemindersHostViewController> host = weak.strongRef())
            host->m_calendarsViewController->showDefaultCalendar();
    });
}

void KPRemindersHostViewController::accessGranted()
{
    // Several appearances may each have asked for access, so a grant can arrive after the host is
    // ready; it must not prepare everything twice.
    if (m_ready)
        return;
    RefPtr<KPRemindersDataSource> dataSource = m_calendarsViewController->remindersDataSource();
    if (!dataSource)
        return;
    m_reminderCounterService = KPReminderCounterService::serviceWithRemindersDataSource(dataSource);
    // The counter service is handed over before prepare, because ready uses it and may be called
    // before prepare returns.
    m_calendarsViewController->setReminderCounterService(m_reminderCounterService);
    WeakPtr<KPRemindersHostViewController> weak { RefPtr<KPRemindersHostViewController>(this) };
    dataSource->prepare([weak] {
        if (RefPtr<KPRemindersHostViewController> host = weak.strongRef())
            host->ready();
    });
}

void KPRemindersHostViewController::ready()
{
    // Set first, so that from here on appearances take the path of a prepared host.
    m_ready = true;
    m_calendarsViewController->ready();
    if (m_reminderCounterService) {
        m_reminderCounterService->refresh();
        m_reminderCounterService->startRefreshing();
    }
}

void KPRemindersHostViewController::viewWillDisappear(bool animated)
{
    SplitViewController::viewWillDisappear(animated);
    // The service is null if the host disappears before access was granted.
    if (m_reminderCounterService)
        m_reminderCounterService->stopRefreshing();
}

SplitViewController::Column KPRemindersHostViewController::topColumnForCollapsing(SplitViewController&, Column)
{
    // The proposed column is ignored: a collapsed view is built on the lists' column.
    return Column::Primary;
}

namespace {

// Null for a null controller as well as for a screen of another kind.
RefPtr<KPRemindersViewController> remindersScreenOf(const RefPtr<ViewController>& controller)
{
    return RefPtr<KPRemindersViewController>(dynamic_cast<KPRemindersViewController*>(controller.get()));
}

// Null when the screen has no grouping, the grouping has no list or the list has no colour.
RefPtr<Color> listColorOf(KPRemindersViewController& screen)
{
    RefPtr<KPRemindersViewGroupDataSource> groups = screen.remindersViewGroupDataSource();
    RefPtr<KPCalendar> calendar = groups ? groups->calendar() : nullptr;
    return calendar ? calendar->color() : nullptr;
}

void drawLargeTitlesIn(NavigationController& navigation, RefPtr<Color> color)
{
    // The attributes are read, changed and written back, so the font and other settings of the
    // title stay as they were.
    TextAttributes attributes = navigation.navigationBar().largeTitleTextAttributes();
    attributes.foregroundColor = std::move(color);
    navigation.navigationBar().setLargeTitleTextAttributes(attributes);
}

} // namespace

bool KPRemindersHostViewController::collapseSecondaryViewController(SplitViewController&, ViewController& secondary, ViewController& primary)
{
    // The secondary side may be a navigation controller, whose first screen counts, or a bare
    // screen.
    auto* secondaryNavigation = dynamic_cast<NavigationController*>(&secondary);
    RefPtr<KPRemindersViewController> screen;
    if (secondaryNavigation && !secondaryNavigation->viewControllers().empty())
        screen = remindersScreenOf(secondaryNavigation->viewControllers().front());
    else
        screen = remindersScreenOf(RefPtr<ViewController>(&secondary));
    // Without a reminders screen, as with the placeholder for no selection, the answer is true.
    // With one it is false, and the lists' navigation bar takes on that list's colour.
    if (!screen)
        return true;
    if (auto* lists = dynamic_cast<NavigationController*>(&primary))
        drawLargeTitlesIn(*lists, listColorOf(*screen));
    return false;
}

RefPtr<ViewController> KPRemindersHostViewController::separateSecondaryViewController(SplitViewController&, ViewController&)
{
    RefPtr<NavigationController> lists = m_calendarsViewController->navigationController();
    RefPtr<KPRemindersViewController> screen;
    // In a collapsed view the stack holds the lists screen at 0 and the reminders screen at 1.
    // With two or more screens the one at 1 is reused; with only the lists screen, one is obtained
    // for the selected list, or the placeholder is returned.
    if (lists && lists->viewControllers().size() > 1) {
        screen = remindersScreenOf(lists->viewControllers()[1]);
        if (!screen)
            return nullptr;
        // The screen must leave the lists' stack before it becomes the root of another navigation
        // controller; the local reference keeps it alive meanwhile.
        lists->popToRootViewController(false);
    } else {
        RefPtr<KPCalendar> selected = m_calendarsViewController->selectedCalendar();
        if (!selected)
            return m_calendarsViewController->noCalendarSelectedViewController();
        screen = remindersScreenOf(m_calendarsViewController->remindersViewControllerForCalendar(selected));
        if (!screen)
            return nullptr;
    }
    auto navigation = NavigationController::create(screen);
    navigation->setToolbarHidden(false);
    navigation->navigationBar().setPrefersLargeTitles(true);
    // The new navigation controller has a bar of its own, so the list's colour has to be set on it
    // again.
    drawLargeTitlesIn(*navigation, listColorOf(*screen));
    m_calendarsViewController->restoreSelectedCalendar();
    return navigation;
}
