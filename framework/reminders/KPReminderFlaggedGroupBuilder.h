#pragma once

#include "reminders/KPReminderPlainGroupBuilder.h"

// Layout 5 (the Flagged smart list): one group of the flagged reminders; new ones are flagged.
class KPReminderFlaggedGroupBuilder final : public KPReminderPlainGroupBuilder {
    ORVEX_OBJECT(KPReminderFlaggedGroupBuilder, KPReminderPlainGroupBuilder)
public:
    explicit KPReminderFlaggedGroupBuilder(Orvex::RefPtr<KPCalendar>);

protected:
    Orvex::RefPtr<KPReminderGroup> makeGroup(const KPReminders&) const override;
};
