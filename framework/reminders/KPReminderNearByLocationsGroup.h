#pragma once

#include "reminders/KPReminderGroup.h"

// The reminders whose place is near the current one (the Today smart list's first section): joining
// gives a reminder without a location alarm one at the current place. Nearer places come first.
class KPReminderNearByLocationsGroup final : public KPReminderGroup {
    ORVEX_OBJECT(KPReminderNearByLocationsGroup, KPReminderGroup)
public:
    KPReminderNearByLocationsGroup();
    // "~1 km" or "~1 mi" after the bold title, as the locale measures.
    static Orvex::String titleMarkup();
    static bool isNear(const KPReminder&);

    Orvex::Value id() const override { return Orvex::Value("nearby"); }
    bool removeIfEmpty() const override { return true; }
    Orvex::RefPtr<Orvex::Image> icon() const override;
    void addReminder(const Orvex::RefPtr<KPReminder>&) override;
    void joinReminder(KPReminder&) override;
    bool isMemberReminder(const KPReminder& reminder) const override { return isNear(reminder); }
    SortKind sortKind() const override { return SortKind::Distance; }
};
