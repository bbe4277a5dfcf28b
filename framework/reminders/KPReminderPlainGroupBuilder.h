#pragma once

#include "reminders/KPReminderGroupBuilder.h"

// Layout 0 (lists and templates): one untitled group with every reminder, in the list's colour.
class KPReminderPlainGroupBuilder : public KPReminderGroupBuilder {
    ORVEX_OBJECT(KPReminderPlainGroupBuilder, KPReminderGroupBuilder)
public:
    explicit KPReminderPlainGroupBuilder(Orvex::RefPtr<KPCalendar>);
    KPReminderGroups buildReminderGroups(const KPReminders&) override;
    Orvex::String title() const override { return "Plain"; }

protected:
    virtual Orvex::RefPtr<KPReminderGroup> makeGroup(const KPReminders&) const;
};
