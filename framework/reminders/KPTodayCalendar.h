#pragma once

#include "reminders/KPCustomCalendar.h"

// The smart list Today: reminders of the lists due today or overdue, and those of any list (templates too) whose place is near.
class KPTodayCalendar final : public KPCustomCalendar {
    ORVEX_OBJECT(KPTodayCalendar, KPCustomCalendar)
public:
    explicit KPTodayCalendar(Orvex::RefPtr<KPRemindersDataSource>);
    static Orvex::RefPtr<KPTodayCalendar> calendarWithRemindersDataSource(Orvex::RefPtr<KPRemindersDataSource>);

    // Metres within which a reminder's place counts as near: 1000 where the locale measures in metric
    // units, else 1609 (a mile).
    static double nearbyLocationDistance();
    // Has location alarms, the current place is known, and its place is within the near distance.
    static bool isNear(const KPReminder&);
    Orvex::RefPtr<KPReminderCounts> countReminders(const KPReminders&) const override;
    void listReminders(ListCompletion, bool includeCompleted) const override;
    int64_t calendarLayout() const override { return 1; }
    bool dependsOnLocation() const override { return true; }

protected:
    bool includesReminder(const KPReminder&) const override;
};
