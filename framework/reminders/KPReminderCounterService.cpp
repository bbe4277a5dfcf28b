/*
 * Keeps the latest counts of the lists and tells observers when they change. Three notifications
 * and a repeating timer call refresh, which posts refreshImpl to the service's queue; that fetches
 * lists and reminders, countsOfLists turns them into a map, and takeResults compares and stores
 * it. m_lock covers a fetch, while m_resultsLock guards the stored map alone, so countsForCalendar
 * does not wait for a fetch to end.
 */
#include "reminders/KPReminderCounterService.h"

#include "loop/RunLoop.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPCalendarImpl.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/WeakPtr.h"
#include "services/KPLocationManager.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCounterService)

KPReminderCounterService::KPReminderCounterService(RefPtr<KPRemindersDataSource> dataSource)
    : m_remindersDataSource(std::move(dataSource))
{
    // The service owns the observers, so a strong reference in their blocks would keep it alive in
    // a cycle.
    WeakPtr<KPReminderCounterService> weak(this);
    for (const char* name : { NOTIFICATION_NEW_LOCATION, NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED, NOTIFICATION_REMINDER_STORE_CHANGED }) {
        m_observers.push_back(NotificationCenter::defaultCenter().addObserver(name, [weak](const Notification&) {
            if (auto self = weak.strongRef())
                self->refresh();
        }));
    }
}

KPReminderCounterService::~KPReminderCounterService() = default;

RefPtr<KPReminderCounterService> KPReminderCounterService::serviceWithRemindersDataSource(RefPtr<KPRemindersDataSource> dataSource)
{
    return make<KPReminderCounterService>(std::move(dataSource));
}

void KPReminderCounterService::releaseResources()
{
    m_observers.clear();
    stopRefreshing();
}

RefPtr<KPReminderCounts> KPReminderCounterService::countsForCalendar(const KPCalendar& calendar) const
{
    // Null also answers a list that the last refresh did not include; a list without open
    // reminders has counts of zero instead.
    std::lock_guard lock(m_resultsLock);
    if (!m_results)
        return nullptr;
    auto found = m_results->find(calendar.calendarIdentifier());
    return found == m_results->end() ? nullptr : found->second;
}

void KPReminderCounterService::startRefreshing()
{
    // A second start replaces the running timer, so refreshes do not double up.
    stopRefreshing();
    WeakPtr<KPReminderCounterService> weak(this);
    m_refreshTimer = RunLoop::main().scheduleTimer(std::chrono::seconds(60), true, [weak] {
        if (auto self = weak.strongRef())
            self->refresh();
    });
}

void KPReminderCounterService::stopRefreshing()
{
    m_refreshTimer.invalidate();
    m_refreshTimer = Timer();
}

void KPReminderCounterService::refresh()
{
    // The strong reference keeps the service alive until the posted block has run.
    RefPtr<KPReminderCounterService> self(this);
    m_refreshQueue.post([self] { self->refreshImpl(); });
}

void KPReminderCounterService::refreshImpl()
{
    if (m_refreshing)
        return;
    std::lock_guard lock(m_lock);
    m_refreshing = true;
    KPCalendars lists = m_remindersDataSource->allCalendars();
    RefPtr<KPReminderCounterService> self(this);
    m_remindersDataSource->listReminders([self, lists](KPReminders reminders) {
        self->takeResults(countsOfLists(lists, reminders));
    }, false, false);
    m_refreshing = false;
}

KPReminderCounterService::Results KPReminderCounterService::countsOfLists(const KPCalendars& lists, const KPReminders& reminders)
{
    Results results;
    auto byList = KPCalendarImpl::countRemindersByList(reminders);
    const ClassInfo& listClass = KPCalendarImpl::staticClass();
    for (const auto& list : lists) {
        String identifier = list->calendarIdentifier();
        // Lists of this very class take their numbers from the single pass; other kinds, or all
        // lists when the pass gave no map, count the reminders themselves.
        if (byList && list->isMemberOf(listClass)) {
            auto found = byList->find(identifier);
            results[identifier] = found == byList->end() ? make<KPReminderCountsImpl>()
                                                        : KPReminderCountsImpl::countsWithCount(found->second.count, found->second.overdueCount);
            continue;
        }
        results[identifier] = list->countReminders(reminders);
    }
    return results;
}

void KPReminderCounterService::takeResults(Results results)
{
    bool changed;
    {
        std::lock_guard lock(m_resultsLock);
        // With equal sizes, finding each new identifier among the old ones proves the same set of
        // lists: going from A, B to A, C is noticed because C is not found.
        changed = !m_results || m_results->size() != results.size();
        if (!changed) {
            for (const auto& [identifier, counts] : results) {
                auto old = m_results->find(identifier);
                if (old == m_results->end() || !old->second->isEqual(*counts)) {
                    changed = true;
                    break;
                }
            }
        }
        m_results = std::move(results);
    }
    // Posted after the lock is released: an observer that calls countsForCalendar at once takes
    // the same mutex, which is not recursive.
    if (changed)
        NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_COUNTER_CHANGED, Value(RefPtr<KPReminderCounterService>(this)));
}
