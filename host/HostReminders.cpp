#include "HostReminders.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "reminders/KPRemindersDataSourceImpl.h"

using namespace Orvex;

HostReminders::HostReminders()
    : m_dataSource(make<KPRemindersDataSourceImpl>())
{
    KPRemindersDataSource::install(m_dataSource);
    auto performer = KPActionPerformer::actionPerformer();
    performer->addDelegate(m_dataSource);
    performer->scheduler().addDelegate(m_dataSource);
}

HostReminders::~HostReminders()
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->scheduler().removeDelegate(m_dataSource.get());
    performer->removeDelegate(m_dataSource.get());
    KPRemindersDataSource::install(nullptr);
    m_dataSource->releaseResources();
}
