/*
 * Declares a smart list that supplies its own membership test and counting on top of the shared
 * smart-list base.
 */
#pragma once

#include "reminders/KPCustomCalendar.h"

// The smart list All: every reminder of the lists.
class KPAllRemindersCalendar final : public KPCustomCalendar {
    ORVEX_OBJECT(KPAllRemindersCalendar, KPCustomCalendar)
public:
    explicit KPAllRemindersCalendar(Orvex::RefPtr<KPRemindersDataSource>);
    static Orvex::RefPtr<KPAllRemindersCalendar> calendarWithRemindersDataSource(Orvex::RefPtr<KPRemindersDataSource>);

    Orvex::RefPtr<KPReminderCounts> countReminders(const KPReminders&) const override;
    void listReminders(ListCompletion, bool includeCompleted) const override;
    // Grouped by list, because the reminders shown come from several lists.
    int64_t calendarLayout() const override { return 2; }
    // Neither membership nor counting here looks at a place.
    bool dependsOnLocation() const override { return false; }

protected:
    bool includesReminder(const KPReminder&) const override;
};
