#pragma once

#include "reminders/KPReminderGroupBuilder.h"

// Layout 3 (the Scheduled smart list): one group per due day in date order, always one for today;
// reminders without a due date stay out.
class KPReminderDueDateGroupBuilder final : public KPReminderGroupBuilder {
    ORVEX_OBJECT(KPReminderDueDateGroupBuilder, KPReminderGroupBuilder)
public:
    explicit KPReminderDueDateGroupBuilder(Orvex::RefPtr<KPCalendar>);
    // "<b>Today</b>", "<b>Mon</b> May 4, 2026" and so on; in red for a day in the past.
    static Orvex::String titleMarkupForDay(const Orvex::ItemDateComponents&);

    Orvex::Value groupUIDForReminder(const KPReminder&) const override;
    KPReminderGroups buildReminderGroups(const KPReminders&) override;
    KPReminderGroups sortedReminderGroups(KPReminderGroups) const override;
    Orvex::RefPtr<KPReminderGroup> createReminderGroupForReminder(const Orvex::RefPtr<KPReminder>&, const KPReminderGroups& existing) override;
    Orvex::RefPtr<KPReminderGroup> defaultReminderGroup(const KPReminderGroups&) const override;
    Orvex::String title() const override { return "By Due Date"; }
    Orvex::String groupByProperty() const override;

private:
    Orvex::RefPtr<KPReminderGroup> groupForDay(std::optional<Orvex::ItemDateComponents>);
};
