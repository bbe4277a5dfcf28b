#pragma once

#include "core/RefPtr.h"

class KPRemindersDataSourceImpl;

// The reminders as `orvex` registers them at start: the shared reminders data source installed as the
// process's data source and made a delegate of the performer and of its background scheduler, and the
// system action "showCalendar" registered with the action store, while the object lives, so that
// reminders' actions run at their times and places, their runs come back into their reminders, and the
// notification of a list made from a template opens that list. Nothing here reads the reminders store.
class HostReminders final {
public:
    HostReminders();
    ~HostReminders();
    HostReminders(const HostReminders&) = delete;
    HostReminders& operator=(const HostReminders&) = delete;

    const Orvex::RefPtr<KPRemindersDataSourceImpl>& dataSource() const { return m_dataSource; }

private:
    Orvex::RefPtr<KPRemindersDataSourceImpl> m_dataSource;
};
