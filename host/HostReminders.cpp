/*
 * Ties the registrations of the shared reminders data source to the lifetime of one object, with
 * the destructor taking them back from the scheduler, the performer, the action store and the
 * process-wide slot before the source releases its resources.
 */
#include "HostReminders.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "model/KPActionDataSource.h"
#include "reminders/KPAction_ShowCalendar.h"
#include "reminders/KPRemindersDataSourceImpl.h"

using namespace Orvex;

HostReminders::HostReminders()
    : m_dataSource(KPRemindersDataSourceImpl::sharedInstance())
{
    KPRemindersDataSourceImpl::installInProcess();
}

HostReminders::~HostReminders()
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->scheduler().removeDelegate(m_dataSource.get());
    performer->removeDelegate(m_dataSource.get());
    auto store = KPActionDataSource::dataSource();
    // The lookup may find nothing, or an action with this uid that is not a system action; both
    // are left alone.
    if (auto showCalendar = store->actionByUID(KPAction_ShowCalendar::uid()); showCalendar && store->isSystemAction(dynamic_cast<KPAction*>(showCalendar.get())))
        store->unRegisterSystemAction(dynamic_cast<KPAction*>(showCalendar.get()));
    KPRemindersDataSource::install(nullptr);
    m_dataSource->releaseResources();
}
