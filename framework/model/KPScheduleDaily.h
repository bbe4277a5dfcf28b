#pragma once

#include "model/KPSchedule.h"

// Every day at the time of day of the schedule's date.
class KPScheduleDaily final : public KPSchedule {
    ORVEX_OBJECT(KPScheduleDaily, KPSchedule)
public:
    int32_t frequency() const override { return Daily; }
    std::optional<Orvex::Date> nextDate(std::optional<Orvex::Date> reference, Orvex::Object* action) const override;
};
