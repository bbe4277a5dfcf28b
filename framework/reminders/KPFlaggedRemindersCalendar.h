/*
 * Declares the smart list that narrows the base's reminders to flagged ones, overriding the test
 * together with the listing and counting that rely on it.
 */
#pragma once

#include "reminders/KPCustomCalendar.h"

// The smart list Flagged: flagged reminders of the lists.
class KPFlaggedRemindersCalendar final : public KPCustomCalendar {
    ORVEX_OBJECT(KPFlaggedRemindersCalendar, KPCustomCalendar)
public:
    explicit KPFlaggedRemindersCalendar(Orvex::RefPtr<KPRemindersDataSource>);
    static Orvex::RefPtr<KPFlaggedRemindersCalendar> calendarWithRemindersDataSource(Orvex::RefPtr<KPRemindersDataSource>);

    Orvex::RefPtr<KPReminderCounts> countReminders(const KPReminders&) const override;
    void listReminders(ListCompletion, bool includeCompleted) const override;
    // Replaces the base's layout 0, so this list is told apart by its layout as well.
    int64_t calendarLayout() const override { return 5; }
    bool dependsOnLocation() const override { return false; }

protected:
    bool includesReminder(const KPReminder&) const override;
};
