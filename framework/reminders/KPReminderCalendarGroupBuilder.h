/*
 * Lets a reminder's calendar decide its group by overriding the grouping steps of
 * KPReminderGroupBuilder.
 */
#pragma once

#include "reminders/KPReminderGroupBuilder.h"

// Layout 2 (the All smart list): one group per list, in the store's order of lists.
class KPReminderCalendarGroupBuilder final : public KPReminderGroupBuilder {
    ORVEX_OBJECT(KPReminderCalendarGroupBuilder, KPReminderGroupBuilder)
public:
    explicit KPReminderCalendarGroupBuilder(Orvex::RefPtr<KPCalendar>);
    Orvex::Value groupUIDForReminder(const KPReminder&) const override;
    KPReminderGroups buildReminderGroups(const KPReminders&) override;
    // Groups whose list is unknown to the data source come last.
    KPReminderGroups sortedReminderGroups(KPReminderGroups) const override;
    // Makes a new group without looking at the existing ones.
    Orvex::RefPtr<KPReminderGroup> createReminderGroupForReminder(const Orvex::RefPtr<KPReminder>&, const KPReminderGroups& existing) override;
    // Prefers the group of the default list, else leaves the choice to the base class.
    Orvex::RefPtr<KPReminderGroup> defaultReminderGroup(const KPReminderGroups&) const override;
    Orvex::String title() const override { return "By Calendar"; }
    Orvex::String groupByProperty() const override;

private:
    Orvex::RefPtr<KPReminderGroup> makeGroup(Orvex::RefPtr<KPCalendar>) const;
};
