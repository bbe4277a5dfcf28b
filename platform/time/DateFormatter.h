#pragma once

#include "runtime/Date.h"
#include "runtime/String.h"
#include "time/TimeZone.h"
#include <cstdint>
#include <optional>

namespace Orvex {

// The platform's date formatter: turns a date into text by a date style and a time style, or by a
// date pattern of Unicode date-field symbols (UTS #35, "yyyy-MM-dd HH:mm"). Setting styles drops the
// pattern and setting a pattern drops the styles. Without styles and pattern the text is empty.
// Unless set, the locale is the user's current one and the zone the system's current one, both read
// when a date is formatted.
class DateFormatter {
public:
    enum class Style : uint8_t { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

    Style dateStyle() const { return m_dateStyle; }
    void setDateStyle(Style);
    Style timeStyle() const { return m_timeStyle; }
    void setTimeStyle(Style);
    const String& dateFormat() const { return m_pattern; }
    void setDateFormat(const String& pattern);
    // An identifier such as "en_US" or "de-DE"; a null text returns to the user's current locale.
    void setLocaleIdentifier(const String& identifier) { m_localeIdentifier = identifier; }
    // A null zone returns to the system's current zone.
    void setTimeZone(RefPtr<TimeZone> timeZone) { m_timeZone = std::move(timeZone); }

    // The date's text; empty when nothing is set up, the pattern is invalid or the date is unusable.
    String string(Date) const;
    // The locale's pattern for a skeleton of date-field symbols ("MMMdjmm": month, day and time without
    // a year), as "+[NSDateFormatter dateFormatFromTemplate:options:locale:]"; null for an empty or
    // unusable skeleton. The user's current locale without an identifier.
    static String dateFormatFromTemplate(const String& skeleton, const String& localeIdentifier = String());
    // The date the whole text names by the styles or the pattern (not leniently); none otherwise.
    std::optional<Date> date(const String&) const;

private:
    Style m_dateStyle { Style::None };
    Style m_timeStyle { Style::None };
    String m_pattern;
    String m_localeIdentifier;
    RefPtr<TimeZone> m_timeZone;
};

} // namespace Orvex
