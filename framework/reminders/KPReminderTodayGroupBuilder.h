#pragma once

#include "reminders/KPReminderPlainGroupBuilder.h"

// Layout 1 (the Today smart list): the reminders near the current place, those due today and the
// overdue ones, in that order; reminders that fit none stay out.
class KPReminderTodayGroupBuilder final : public KPReminderPlainGroupBuilder {
    ORVEX_OBJECT(KPReminderTodayGroupBuilder, KPReminderPlainGroupBuilder)
public:
    explicit KPReminderTodayGroupBuilder(Orvex::RefPtr<KPCalendar>);
    KPReminderGroups buildReminderGroups(const KPReminders&) override;
    KPReminderGroups sortedReminderGroups(KPReminderGroups) const override;
    Orvex::RefPtr<KPReminderGroup> createReminderGroupForReminder(const Orvex::RefPtr<KPReminder>&, const KPReminderGroups& existing) override;
};
