#pragma once

#include "reminders/KPReminderGroup.h"

// The reminders due on one day (the Scheduled smart list's sections), or the group of those with no
// due date: joining gives a reminder the day, without a time (or takes its due date away). A day in the
// past has a red header; emptied, a day goes, but today stays.
class KPReminderDueDateGroup final : public KPReminderGroup {
    ORVEX_OBJECT(KPReminderDueDateGroup, KPReminderGroup)
public:
    KPReminderDueDateGroup();
    // The day, or none for the group of reminders without a due date.
    const std::optional<Orvex::ItemDateComponents>& dueDateComponents() const { return m_day; }
    void setDueDateComponents(std::optional<Orvex::ItemDateComponents>);
    std::optional<Orvex::Date> date() const;
    bool isToday() const;
    bool isOverdue() const;

    Orvex::Value id() const override;
    bool removeIfEmpty() const override { return !isToday(); }
    Orvex::RefPtr<Orvex::Image> icon() const override;
    void addReminder(const Orvex::RefPtr<KPReminder>&) override;
    void joinReminder(KPReminder&) override;
    bool isMemberReminder(const KPReminder&) const override;
    SortKind sortKind() const override { return SortKind::DueDate; }

private:
    std::optional<Orvex::ItemDateComponents> m_day;
};
