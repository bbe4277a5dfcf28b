#include "reminders/KPRemindersHostViewController.h"

#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminderCounterService.h"
#include "reminders/KPRemindersEditorPresenters.h"
#include "reminders/KPRemindersDataSource.h"
#include "runtime/ClassBuilder.h"
#include "services/KPEventStoreSupport.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRemindersHostViewController)

RefPtr<KPRemindersHostViewController> KPRemindersHostViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPRemindersHostViewController>();
}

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
    setDelegate(this);
}

void KPRemindersHostViewController::viewWillAppear(bool animated)
{
    SplitViewController::viewWillAppear(animated);
    setPreferredPrimaryColumnWidthFraction(0.35);
    setMaximumPrimaryColumnWidth(500);
    setMinimumPrimaryColumnWidth(320);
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
    RunLoop::main().postAfter(RunLoop::Seconds(showCalendarDelay), [weak] {
        if (RefPtr<KPRemindersHostViewController> host = weak.strongRef())
            host->m_calendarsViewController->showDefaultCalendar();
    });
}

void KPRemindersHostViewController::accessGranted()
{
    if (m_ready)
        return;
    RefPtr<KPRemindersDataSource> dataSource = m_calendarsViewController->remindersDataSource();
    if (!dataSource)
        return;
    m_reminderCounterService = KPReminderCounterService::serviceWithRemindersDataSource(dataSource);
    m_calendarsViewController->setReminderCounterService(m_reminderCounterService);
    WeakPtr<KPRemindersHostViewController> weak { RefPtr<KPRemindersHostViewController>(this) };
    dataSource->prepare([weak] {
        if (RefPtr<KPRemindersHostViewController> host = weak.strongRef())
            host->ready();
    });
}

void KPRemindersHostViewController::ready()
{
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
    if (m_reminderCounterService)
        m_reminderCounterService->stopRefreshing();
}

RefPtr<ViewController> KPRemindersHostViewController::separateSecondaryViewController()
{
    RefPtr<NavigationController> lists = m_calendarsViewController->navigationController();
    if (lists && lists->viewControllers().size() > 1) {
        RefPtr<ViewController> pushed = lists->viewControllers()[1];
        if (pushed.get() != m_calendarsViewController->detailViewController().get())
            return nullptr;
        lists->popViewController(false);
        m_calendarsViewController->restoreSelectedCalendar();
        return pushed;
    }
    RefPtr<KPCalendar> selected = m_calendarsViewController->selectedCalendar();
    if (!selected)
        return m_calendarsViewController->noCalendarSelectedViewController();
    RefPtr<ViewController> screen = m_calendarsViewController->remindersViewControllerForCalendar(selected);
    m_calendarsViewController->restoreSelectedCalendar();
    return screen;
}

void KPRemindersHostViewController::collapseSecondaryViewController()
{
    // The collapsed split shows its second column alone, the lists a swipe away: nothing moves.
}

void KPRemindersHostViewController::splitViewControllerDidCollapse(SplitViewController&)
{
    collapseSecondaryViewController();
}

void KPRemindersHostViewController::splitViewControllerDidExpand(SplitViewController&)
{
    if (RefPtr<ViewController> screen = separateSecondaryViewController())
        setViewController(screen, Column::Secondary);
}
