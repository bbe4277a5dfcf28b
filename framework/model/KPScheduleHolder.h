#pragma once

#include "core/RefPtr.h"

class KPSchedule;

// An owner of a schedule that the schedule editor can work on: actions and reminders lists.
class KPScheduleHolder {
public:
    static constexpr const char* protocolName = "KPScheduleHolder";

    virtual ~KPScheduleHolder() = default;
    virtual Orvex::RefPtr<KPSchedule> schedule() const = 0;
    virtual void setSchedule(Orvex::RefPtr<KPSchedule>) = 0;
};
