#pragma once

#include "model/KPSchedule.h"
#include "runtime/Array.h"

// On chosen days of the month at the time of day of the schedule's date, in the user's calendar. Days
// beyond the end of a shorter month run on its last day.
class KPScheduleMonthly final : public KPSchedule {
    ORVEX_OBJECT(KPScheduleMonthly, KPSchedule)
public:
    int32_t frequency() const override { return Monthly; }
    std::optional<Orvex::Date> nextDate(std::optional<Orvex::Date> reference, Orvex::Object* action) const override;

    // Days 1 to 31, in the order they were added; editable in place. Setting a list (as loading a record
    // does) leaves out, with a log line, what is not a day of a month.
    const Orvex::RefPtr<Orvex::Array>& days() const { return m_days; }
    void setDays(Orvex::RefPtr<Orvex::Array>);
    void addDay(int32_t day) { KPSchedule::addDay(m_days, day, 31); }
    void removeDay(int32_t day) { KPSchedule::removeDay(m_days, day); }

    bool isEqualToMonthly(const KPScheduleMonthly& other) const { return isEqualToSchedule(other); }

private:
    void storeList(Orvex::Dictionary&) const override;
    void copyListTo(KPSchedule&) const override;
    bool hasEqualList(const KPSchedule&) const override;
    size_t listHash() const override { return m_days ? m_days->hash() : 0; }

    Orvex::RefPtr<Orvex::Array> m_days;
};
