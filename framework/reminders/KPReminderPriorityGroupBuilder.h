/*
 * Declares the builder that splits reminders into groups by priority. One override gives the value
 * a reminder is grouped under, others build and order the whole set, and another makes the group
 * for a single reminder, given the groups that already exist.
 */
#pragma once

#include "reminders/KPReminderGroupBuilder.h"

// Layout 4: one group per priority, "!!!" first and "None" last.
class KPReminderPriorityGroupBuilder final : public KPReminderGroupBuilder {
    ORVEX_OBJECT(KPReminderPriorityGroupBuilder, KPReminderGroupBuilder)
public:
    explicit KPReminderPriorityGroupBuilder(Orvex::RefPtr<KPCalendar>);
    Orvex::Value groupUIDForReminder(const KPReminder&) const override;
    KPReminderGroups buildReminderGroups(const KPReminders&) override;
    KPReminderGroups sortedReminderGroups(KPReminderGroups) const override;
    Orvex::RefPtr<KPReminderGroup> createReminderGroupForReminder(const Orvex::RefPtr<KPReminder>&, const KPReminderGroups& existing) override;
    Orvex::String title() const override { return "By Priority"; }
    Orvex::String groupByProperty() const override;
};
