/*
 * Declares a smart list over one reminders data source, which the constructor or the factory takes
 * in. Counting works on reminders the caller passes, while listing answers through a completion.
 * includesReminder is the protected test for a single reminder.
 */
#pragma once

#include "reminders/KPCustomCalendar.h"

// The smart list Scheduled: reminders of the lists that have a due date.
class KPScheduledRemindersCalendar final : public KPCustomCalendar {
    ORVEX_OBJECT(KPScheduledRemindersCalendar, KPCustomCalendar)
public:
    explicit KPScheduledRemindersCalendar(Orvex::RefPtr<KPRemindersDataSource>);
    static Orvex::RefPtr<KPScheduledRemindersCalendar> calendarWithRemindersDataSource(Orvex::RefPtr<KPRemindersDataSource>);

    Orvex::RefPtr<KPReminderCounts> countReminders(const KPReminders&) const override;
    void listReminders(ListCompletion, bool includeCompleted) const override;
    int64_t calendarLayout() const override { return 3; }
    bool dependsOnLocation() const override { return false; }

protected:
    bool includesReminder(const KPReminder&) const override;
};
