#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include <optional>
#include <vector>

namespace Orvex {

// Finds dates and times written in free text, as a data detector for dates does: ISO 8601 forms, the
// locale's date formats, month and weekday names ("March 5, 2021", "Tue 5 Mar"), numeric dates, times
// ("5:30 pm", "17:45") and the words today, tomorrow and yesterday, each optionally followed by a time.
// A date without a time is taken at noon; a time without a date, or a date without a year, takes the
// missing parts from the current date. Best effort: the forms that count are the ones listed here.
class DateDetector final {
public:
    struct Options {
        // ICU locale identifier such as "en_US"; empty for the process's default locale.
        std::string locale;
        // Time zone identifier such as "Europe/Berlin"; empty for the host's current zone, read per call.
        std::string timeZone;
        // The moment "today" refers to; nothing for the process clock.
        std::optional<Date> now;
    };
    struct Match {
        size_t location;
        size_t length;
        Date date;
    };

    // The first date in text order (the longest reading at that position), or nothing.
    static std::optional<Match> firstMatch(std::u16string_view text, const Options&);
    static std::optional<Match> firstMatch(std::u16string_view text) { return firstMatch(text, Options()); }
    // Every date in text order, each search going on after the last match.
    static std::vector<Match> matches(std::u16string_view text, const Options&);
};

} // namespace Orvex
