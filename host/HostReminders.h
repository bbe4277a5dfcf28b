#pragma once

#include "core/RefPtr.h"

class KPRemindersDataSourceImpl;

// The reminders store as the commands that run actions need it: installed as the process's data source
// and made a delegate of the performer and its scheduler while the object lives, so that reminders'
// actions run at their times and places and their runs come back into their reminders.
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
