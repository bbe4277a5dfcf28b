/*
 * Keeps the one reminders data source that the process shares: install puts it in place and
 * sharedInstance hands it out, so install has to come first.
 */
#include "reminders/KPRemindersDataSource.h"

#include "core/InstalledInstance.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRemindersDataSource)

namespace {
constinit InstalledInstance<KPRemindersDataSource> s_remindersDataSource;
}

RefPtr<KPRemindersDataSource> KPRemindersDataSource::sharedInstance()
{
    return s_remindersDataSource.get();
}

void KPRemindersDataSource::install(RefPtr<KPRemindersDataSource> dataSource)
{
    s_remindersDataSource.install(std::move(dataSource));
}
