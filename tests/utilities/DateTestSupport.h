#pragma once

#include "runtime/Clock.h"
#include "runtime/Date.h"
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DateTestSupport {

// Sets environment variables (nullptr unsets) for the lifetime of the object, then restores them.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> variables)
    {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            set(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    static void set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A fixed zone and locale: the formats and calendar fields below are checked against ICU's output for
// exactly these.
inline ScopedEnvironment berlinInEnglish()
{
    return ScopedEnvironment({ { "TZ", "Europe/Berlin" }, { "LANGUAGE", nullptr }, { "LC_ALL", "en_US.UTF-8" },
        { "LC_MESSAGES", nullptr }, { "LC_TIME", nullptr }, { "LANG", "en_US.UTF-8" } });
}

// The moment of a UTC wall time, computed without the calendar code under test.
inline Orvex::Date utc(int year, int month, int day, int hour = 0, int minute = 0, double second = 0)
{
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const double days = era * 146097.0 + dayOfEra - 719468;
    return Orvex::Date::fromUnixTime(days * 86400 + hour * 3600 + minute * 60 + second);
}

// Runs the process clock at a fixed moment for the lifetime of the object.
class FixedNow {
public:
    explicit FixedNow(Orvex::Date now) { Orvex::Clock::useVirtualTime(now); }
    ~FixedNow() { Orvex::Clock::useSystemTime(); }
};

} // namespace DateTestSupport
