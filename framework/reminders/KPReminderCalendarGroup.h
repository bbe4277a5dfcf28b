#pragma once

#include "reminders/KPReminderGroup.h"

class KPCalendar;

// The reminders of one list (the All smart list's sections): joining moves a reminder into the list.
class KPReminderCalendarGroup final : public KPReminderGroup {
    ORVEX_OBJECT(KPReminderCalendarGroup, KPReminderGroup)
public:
    explicit KPReminderCalendarGroup(Orvex::RefPtr<KPCalendar>);
    Orvex::RefPtr<KPCalendar> calendar() const;
    Orvex::Value id() const override;
    Orvex::RefPtr<Orvex::Image> icon() const override;
    void addReminder(const Orvex::RefPtr<KPReminder>&) override;
    void joinReminder(KPReminder&) override;
    bool isMemberReminder(const KPReminder&) const override;
};
