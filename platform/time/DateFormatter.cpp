#include "time/DateFormatter.h"

#include "time/ICUSupport.h"
#include "time/Locale.h"
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

namespace Orvex {

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::None:
        return icu::DateFormat::kNone;
    case DateFormatter::Style::Short:
        return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium:
        return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long:
        return icu::DateFormat::kLong;
    case DateFormatter::Style::Full:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

// A pattern of more than this many units formats to an empty text; no real pattern comes near it.
constexpr size_t maximumPatternLength = 4096;

} // namespace

void DateFormatter::setDateStyle(Style style)
{
    m_dateStyle = style;
    m_pattern = String();
}

void DateFormatter::setTimeStyle(Style style)
{
    m_timeStyle = style;
    m_pattern = String();
}

void DateFormatter::setDateFormat(const String& pattern)
{
    m_pattern = pattern;
    m_dateStyle = Style::None;
    m_timeStyle = Style::None;
}

String DateFormatter::string(Date date) const
{
    if (!ICU::isUsable(date))
        return String::empty();
    if (m_pattern.isNull() && m_dateStyle == Style::None && m_timeStyle == Style::None)
        return String::empty();
    if (m_pattern.length() > maximumPatternLength)
        return String::empty();

    String identifier = m_localeIdentifier.isNull() ? Locale::currentIdentifier() : m_localeIdentifier;
    icu::Locale locale(identifier.utf8().c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> formatter;
    if (!m_pattern.isNull())
        formatter = std::make_unique<icu::SimpleDateFormat>(ICU::unicodeString(m_pattern), locale, status);
    else
        formatter.reset(icu::DateFormat::createDateTimeInstance(icuStyle(m_dateStyle), icuStyle(m_timeStyle), locale));
    if (U_FAILURE(status) || !formatter)
        return String::empty();
    RefPtr<TimeZone> zone = m_timeZone ? m_timeZone : TimeZone::current();
    formatter->setTimeZone(ICU::zone(*zone));

    icu::UnicodeString text;
    icu::FieldPosition position;
    formatter->format(ICU::udate(date), text, position, status);
    if (U_FAILURE(status) || text.isBogus())
        return String::empty();
    return ICU::string(text);
}

} // namespace Orvex
