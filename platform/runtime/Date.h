#pragma once

#include <compare>

namespace Orvex {

// A point in time as seconds since the reference date 2001-01-01 00:00:00 UTC (the stored form).
class Date {
public:
    static constexpr double intervalBetween1970AndReferenceDate = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : m_interval(secondsSinceReferenceDate)
    {
    }
    // The current time of the process clock (Clock::now()).
    static Date now();
    static constexpr Date fromUnixTime(double seconds) { return Date(seconds - intervalBetween1970AndReferenceDate); }
    static constexpr Date referenceDate() { return Date(); }

    constexpr double timeIntervalSinceReferenceDate() const { return m_interval; }
    constexpr double timeIntervalSince1970() const { return m_interval + intervalBetween1970AndReferenceDate; }
    constexpr double timeIntervalSince(Date other) const { return m_interval - other.m_interval; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_interval + seconds); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_interval { 0 };
};

} // namespace Orvex
