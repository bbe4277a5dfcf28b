#pragma once

#include "reminders/KPReminderGroup.h"

// The flagged reminders (the Flagged smart list): joining flags a reminder.
class KPReminderFlaggedGroup final : public KPReminderGroup {
    ORVEX_OBJECT(KPReminderFlaggedGroup, KPReminderGroup)
public:
    KPReminderFlaggedGroup();
    Orvex::RefPtr<Orvex::Image> icon() const override;
    void joinReminder(KPReminder&) override;
    bool isMemberReminder(const KPReminder& reminder) const override { return reminder.flagged(); }
};
