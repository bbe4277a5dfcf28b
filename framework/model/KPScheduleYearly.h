#pragma once

#include "model/KPSchedule.h"

// Once a year on the month and day of the schedule's date, at its time of day. A 29 February runs on
// 1 March in other years.
class KPScheduleYearly final : public KPSchedule {
    ORVEX_OBJECT(KPScheduleYearly, KPSchedule)
public:
    int32_t frequency() const override { return Yearly; }
    std::optional<Orvex::Date> nextDate(std::optional<Orvex::Date> reference, Orvex::Object* action) const override;
};
