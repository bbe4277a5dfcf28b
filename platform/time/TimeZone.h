#pragma once

#include "runtime/Date.h"
#include "runtime/Object.h"
#include <memory>

namespace Orvex {

// The platform's time zone ("NSTimeZone"): a zone of the time-zone database, or a fixed offset from GMT,
// with its offset, abbreviation and daylight-saving state at a given moment (now when none is given).
// Immutable; safe to share between threads.
class TimeZone final : public Object {
    ORVEX_OBJECT(TimeZone, Object)
public:
    // The zone with that identifier ("Europe/Berlin", "GMT", "GMT+05:30"), or null when unknown.
    static RefPtr<TimeZone> named(const String& identifier);
    // The zone that the platform's table maps the abbreviation to ("PST", "CET"), or null.
    static RefPtr<TimeZone> withAbbreviation(const String& abbreviation);
    // A zone of that fixed offset, named like "GMT+0530"; GMT itself for 0; null beyond 18 hours.
    static RefPtr<TimeZone> withSecondsFromGMT(int64_t seconds);
    static RefPtr<TimeZone> gmt();
    // The system's zone as it is at this moment: $TZ, else /etc/localtime, else /etc/timezone, else GMT.
    // Read afresh at every call, so a change of the zone is seen at once.
    static RefPtr<TimeZone> current();

    // The plain initialiser gives GMT.
    TimeZone();
    ~TimeZone() override;

    const String& name() const { return m_name; }
    int64_t secondsFromGMT() const { return secondsFromGMTForDate(Date::now()); }
    int64_t secondsFromGMTForDate(Date) const;
    String abbreviation() const { return abbreviationForDate(Date::now()); }
    String abbreviationForDate(Date) const;
    bool isDaylightSavingTime() const { return isDaylightSavingTimeForDate(Date::now()); }
    bool isDaylightSavingTimeForDate(Date) const;

    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_name.hash(); }
    String description() const override;

    // The ICU zone behind this one, for the platform's calendars and formatters (time/ICUSupport.h).
    struct Impl;
    const Impl& impl() const { return *m_impl; }
    TimeZone(String name, std::unique_ptr<Impl>);

private:
    String m_name;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Orvex
