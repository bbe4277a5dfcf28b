#pragma once

#include "reminders/KPReminderGroup.h"

// The reminders of one priority: joining gives a reminder the priority. Emptied, it goes, but the
// group of no priority stays.
class KPReminderPriorityGroup final : public KPReminderGroup {
    ORVEX_OBJECT(KPReminderPriorityGroup, KPReminderGroup)
public:
    explicit KPReminderPriorityGroup(uint64_t priority);
    uint64_t priority() const { return m_priority; }
    Orvex::Value id() const override { return Orvex::Value(m_priority); }
    bool removeIfEmpty() const override { return m_priority != 0; }
    void addReminder(const Orvex::RefPtr<KPReminder>&) override;
    void joinReminder(KPReminder&) override;
    bool isMemberReminder(const KPReminder& reminder) const override { return reminder.priority() == m_priority; }

private:
    uint64_t m_priority;
};
