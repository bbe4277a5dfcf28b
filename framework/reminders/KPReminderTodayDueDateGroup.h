#pragma once

#include "reminders/KPReminderGroup.h"

// The Today smart list's "Due Today" (key "today") and "Overdue" (key "overdue") sections. Joining the
// today group makes a reminder due today; emptied, Overdue goes and Due Today stays.
class KPReminderTodayDueDateGroup final : public KPReminderGroup {
    ORVEX_OBJECT(KPReminderTodayDueDateGroup, KPReminderGroup)
public:
    explicit KPReminderTodayDueDateGroup(const Orvex::String& key);
    bool isTodayGroup() const;
    bool removeIfEmpty() const override { return !isTodayGroup(); }
    Orvex::RefPtr<Orvex::Image> icon() const override;
    void joinReminder(KPReminder&) override;
    bool isMemberReminder(const KPReminder&) const override;
    SortKind sortKind() const override { return SortKind::DueDate; }
};
