/*
 * Formats dates as text, parses text back into dates, and turns skeletons into locale patterns,
 * all through ICU. A formatter is driven either by an explicit pattern or by a pair of styles, and
 * each setter switches to its own mode by resetting the other. Formatting and parsing build a new
 * ICU formatter per call from the current settings, so a changed setting takes effect at the next
 * call.
 */
#include "time/DateFormatter.h"

#include "time/ICUSupport.h"
#include "time/Locale.h"
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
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

// A pattern that is not null wins over the styles, even if it is empty. An unset locale or zone is
// looked up on each call, so the result follows the user's current settings.
std::unique_ptr<icu::DateFormat> makeFormatter(const String& pattern, DateFormatter::Style dateStyle,
    DateFormatter::Style timeStyle, const String& localeIdentifier, const RefPtr<TimeZone>& timeZone)
{
    String identifier = localeIdentifier.isNull() ? Locale::currentIdentifier() : localeIdentifier;
    icu::Locale locale(identifier.utf8().c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> formatter;
    if (!pattern.isNull())
        formatter = std::make_unique<icu::SimpleDateFormat>(ICU::unicodeString(pattern), locale, status);
    else
        formatter.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    // createDateTimeInstance takes no status, so on the style path only the null check can notice
    // a failure.
    if (U_FAILURE(status) || !formatter)
        return nullptr;
    RefPtr<TimeZone> zone = timeZone ? timeZone : TimeZone::current();
    formatter->setTimeZone(ICU::zone(*zone));
    return formatter;
}

} // namespace

String DateFormatter::dateFormatFromTemplate(const String& skeleton, const String& localeIdentifier)
{
    // Skeletons are held to the same length limit as patterns.
    if (skeleton.isEmpty() || skeleton.length() > maximumPatternLength)
        return {};
    String identifier = localeIdentifier.isNull() ? Locale::currentIdentifier() : localeIdentifier;
    icu::Locale locale(identifier.utf8().c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return {};
    // The skeleton only says which fields are wanted; the locale decides order and punctuation, so
    // "yMMMd" becomes "MMM d, y" for US English.
    icu::UnicodeString pattern = generator->getBestPattern(ICU::unicodeString(skeleton), status);
    if (U_FAILURE(status))
        return {};
    return ICU::string(pattern);
}

void DateFormatter::setDateStyle(Style style)
{
    m_dateStyle = style;
    // makeFormatter looks at the styles only while the pattern is null, so a pattern left here
    // would hide the new style.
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
    // With both styles at None, a later setDateStyle shows the date alone until a time style is
    // set too.
    m_dateStyle = Style::None;
    m_timeStyle = Style::None;
}

String DateFormatter::string(Date date) const
{
    if (!ICU::isUsable(date))
        return String::empty();
    // No pattern and no style means there is nothing to show, which gives an empty text.
    if (m_pattern.isNull() && m_dateStyle == Style::None && m_timeStyle == Style::None)
        return String::empty();
    if (m_pattern.length() > maximumPatternLength)
        return String::empty();

    auto formatter = makeFormatter(m_pattern, m_dateStyle, m_timeStyle, m_localeIdentifier, m_timeZone);
    if (!formatter)
        return String::empty();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The call requires a field position, but what it reports is not used.
    icu::FieldPosition position;
    formatter->format(ICU::udate(date), text, position, status);
    if (U_FAILURE(status) || text.isBogus())
        return String::empty();
    return ICU::string(text);
}

std::optional<Date> DateFormatter::date(const String& text) const
{
    if (text.isEmpty() || (m_pattern.isNull() && m_dateStyle == Style::None && m_timeStyle == Style::None))
        return std::nullopt;
    if (m_pattern.length() > maximumPatternLength)
        return std::nullopt;
    auto formatter = makeFormatter(m_pattern, m_dateStyle, m_timeStyle, m_localeIdentifier, m_timeZone);
    if (!formatter)
        return std::nullopt;
    // Strict parsing refuses a day such as 30 February, which a lenient formatter would roll into
    // March.
    formatter->setLenient(false);
    icu::UnicodeString source = ICU::unicodeString(text);
    icu::ParsePosition position(0);
    UDate parsed = formatter->parse(source, position);
    // parse can stop early and still succeed, so the end position is compared as well: a valid
    // date followed by extra characters is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    return ICU::date(parsed);
}

} // namespace Orvex
