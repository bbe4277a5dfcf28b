#pragma once

#include "model/KPSchedule.h"
#include "runtime/Array.h"

// On chosen days of the week at the time of day of the schedule's date.
class KPScheduleWeekly final : public KPSchedule {
    ORVEX_OBJECT(KPScheduleWeekly, KPSchedule)
public:
    int32_t frequency() const override { return Weekly; }
    std::optional<Orvex::Date> nextDate(std::optional<Orvex::Date> reference, Orvex::Object* action) const override;

    // Week days 1 (Sunday) to 7 (Saturday), in the order they were added; editable in place. Setting a
    // list (as loading a record does) leaves out, with a log line, what is not a week day.
    const Orvex::RefPtr<Orvex::Array>& weekDays() const { return m_weekDays; }
    void setWeekDays(Orvex::RefPtr<Orvex::Array>);
    void addWeekDay(int32_t weekDay) { addDay(m_weekDays, weekDay, 7); }
    void removeWeekDay(int32_t weekDay) { removeDay(m_weekDays, weekDay); }

    bool isEqualToWeekly(const KPScheduleWeekly& other) const { return isEqualToSchedule(other); }

private:
    void storeList(Orvex::Dictionary&) const override;
    void copyListTo(KPSchedule&) const override;
    bool hasEqualList(const KPSchedule&) const override;
    size_t listHash() const override { return m_weekDays ? m_weekDays->hash() : 0; }

    Orvex::RefPtr<Orvex::Array> m_weekDays;
};
