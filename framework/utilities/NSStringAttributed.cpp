/*
 * Builds small tagged strings that describe values, variables and expressions, and renders such
 * strings as attributed text. The tagged functions end in taggedValue, which wraps a value in an
 * element. attributedStringForString then passes the finished string to MarkupRenderer with the
 * style book for the current light or dark appearance. The tag names are the link between the two
 * halves: a tag written here gets its look from the entry of the same name in the books.
 */
#include "utilities/NSStringAttributed.h"

#include "runtime/Format.h"
#include "text/MarkupRenderer.h"
#include "ui/SystemColors.h"
#include "utilities/NSStringExtended.h"
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

using namespace Orvex;

namespace NSStringAttributed {

namespace {

// Counted in UTF-16 code units after line breaks are escaped, without the quotes and the dots.
constexpr size_t longestLiteral = 128;

// Short date and short time in the user's locale and the current time zone.
String shortDateAndTime(Date date)
{
    // ICU hands over ownership of the new formatter and may return null, in which case the date is
    // shown as empty text.
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort));
    if (!formatter)
        return String::empty();
    // The formatter takes ownership of the zone. Detecting it on each call lets a changed system
    // time zone show in the next string.
    formatter->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString formatted;
    // ICU counts dates in milliseconds since 1970, hence the factor of 1000.
    formatter->format(static_cast<UDate>(date.timeIntervalSince1970() * 1000.0), formatted);
    // The length is passed because the buffer need not be terminated.
    return String(std::u16string_view(formatted.getBuffer(), formatted.length()));
}

TextAttributes fontStyle(const char* name)
{
    TextAttributes style;
    style.font = Font::named(name, 16);
    return style;
}

TextAttributes colorStyle(RefPtr<Color> color)
{
    TextAttributes style;
    style.foregroundColor = std::move(color);
    return style;
}

TextAttributes colorStyle(double red, double green, double blue, double alpha = 1)
{
    return colorStyle(Color::create(red, green, blue, alpha));
}

// Takes components from 0 to 255 and scales them to 0 to 1; dividing by 255.0 avoids integer
// division, which would turn 106 into 0.
TextAttributes byteColorStyle(int red, int green, int blue)
{
    return colorStyle(red / 255.0, green / 255.0, blue / 255.0);
}

// Either colour may be null, which leaves that attribute unset; the dark "var" style has no
// background.
TextAttributes textAttributes(RefPtr<Color> foreground, RefPtr<Color> background)
{
    TextAttributes style;
    style.foregroundColor = std::move(foreground);
    style.backgroundColor = std::move(background);
    return style;
}

TextAttributes struckThrough()
{
    TextAttributes style;
    style.strikethrough = TextAttributes::Strikethrough::Single;
    return style;
}

} // namespace

// The tag is used twice, to open and to close the element.
String taggedValue(const Value& value, const String& tag)
{
    return format("<%@>%@</%@>", { tag, value, tag });
}

String taggedVariable(const Value& name)
{
    return taggedValue(name, "var");
}

// Gives the name as a var element, an equals sign and the default value. A string default is
// quoted and shortened by taggedText, while other kinds appear as a prop element with their
// description.
String taggedVariable(const String& name, const Value& defaultValue)
{
    String taggedDefault
        = defaultValue.isString() ? taggedText(defaultValue.string()) : taggedProp(defaultValue.description());
    // Without a name there is nothing to assign to, so the default stands alone.
    if (name.isEmpty())
        return taggedDefault;
    return format("%@=%@", { taggedVariable(name), taggedDefault });
}

// Dates have their own function so that they appear in the user's short format instead of their
// plain description.
String taggedDateVariable(const String& name, Date defaultValue)
{
    String taggedDefault = taggedProp(shortDateAndTime(defaultValue));
    if (name.isEmpty())
        return taggedDefault;
    return format("%@=%@", { taggedVariable(name), taggedDefault });
}

// Shows text as a quoted literal on one line, with each line break written as a backslash and an
// n. A text of 200 plain letters comes out as 128 letters and three dots inside the quotes.
String taggedText(const String& text)
{
    std::u16string oneLine;
    oneLine.reserve(text.length() + 8);
    for (char16_t unit : text.view()) {
        if (unit == u'\n')
            oneLine.append(u"\\n");
        else
            oneLine.push_back(unit);
    }
    if (oneLine.size() > longestLiteral) {
        // Never cut a character in half.
        size_t cut = longestLiteral;
        // The last unit kept is the first half of a surrogate pair, so the cut moves back to 127.
        if (oneLine[cut - 1] >= 0xD800 && oneLine[cut - 1] <= 0xDBFF)
            --cut;
        oneLine.resize(cut);
        oneLine.append(u"...");
    }
    return taggedValue(String(u"\"" + oneLine + u"\""), "text");
}

// Uses the same style as taggedText, but adds no quotes and keeps line breaks and full length.
String taggedExpression(const String& text)
{
    return taggedValue(text, "text");
}

String taggedNumber(const Value& value)
{
    return taggedValue(value, "num");
}

String taggedProp(const Value& value)
{
    return taggedValue(value, "prop");
}

String taggedType(const Value& value)
{
    return taggedValue(value, "type");
}

String taggedError(const Value& value)
{
    return taggedValue(value, "error");
}

String taggedNote(const Value& value)
{
    return taggedValue(value, "i");
}

// An empty format is shown as an error element, any other is trimmed and shown as a prop element.
String taggedFormatExpression(const String& text)
{
    if (text.isEmpty())
        return "<error>UNSPECIFIED</error>";
    return taggedProp(NSStringExtended::trim(text));
}

// The books hold fonts and colours for the screens; both are built once and then only read.
const StyleBook& lightAttributedStringStyles()
{
    static const StyleBook book {
        { "body", fontStyle("HelveticaNeue") },
        { "b", fontStyle("HelveticaNeue-Bold") },
        { "i", fontStyle("HelveticaNeue-Italic") },
        { "text", colorStyle(0, 0.5, 0) },
        { "var", textAttributes(Color::create(0, 0, 0.5, 1), Color::create(0.97, 0.97, 0.97, 1)) },
        { "error", colorStyle(1, 0, 0) },
        { "prop", colorStyle(0, 0, 0.5) },
        { "num", colorStyle(0, 0, 0.75) },
        { "type", colorStyle(0.35, 0.46, 0.5) },
        { "-", struckThrough() },
        { "tag", textAttributes(SystemColors::white(), SystemColors::tertiaryLabel(InterfaceStyle::Light)) },
        { "code", fontStyle("Courier") },
        { "dark-gray", colorStyle(SystemColors::darkGray()) },
        { "gray", colorStyle(SystemColors::gray()) },
        { "light-gray", colorStyle(SystemColors::lightGray()) },
    };
    return book;
}

// Holds the same tag names as the light book. Add a new tag to both, or its text will lack a style
// in one appearance. System colours that depend on the appearance are asked for with a fixed
// style, because the book is not rebuilt when the appearance changes.
const StyleBook& darkAttributedStringStyles()
{
    static const StyleBook book {
        { "body", fontStyle("HelveticaNeue") },
        { "b", fontStyle("HelveticaNeue-Bold") },
        { "i", fontStyle("HelveticaNeue-Italic") },
        { "text", byteColorStyle(106, 135, 89) },
        { "var", textAttributes(Color::create(202 / 255.0, 119 / 255.0, 50 / 255.0, 1), nullptr) },
        { "error", colorStyle(1, 0, 0) },
        { "prop", byteColorStyle(166, 179, 194) },
        { "num", byteColorStyle(98, 132, 162) },
        { "type", colorStyle(0.35, 0.46, 0.5) },
        { "-", struckThrough() },
        { "tag", textAttributes(SystemColors::black(), SystemColors::tertiaryLabel(InterfaceStyle::Dark)) },
        { "code", fontStyle("Courier") },
        { "dark-gray", colorStyle(SystemColors::darkGray()) },
        { "gray", colorStyle(SystemColors::gray()) },
        { "light-gray", colorStyle(SystemColors::lightGray()) },
    };
    return book;
}

// The appearance is read on each call, so text rendered after a switch uses the other book.
const StyleBook& attributedStringStyles()
{
    if (Appearance::currentInterfaceStyle() == InterfaceStyle::Dark)
        return darkAttributedStringStyles();
    return lightAttributedStringStyles();
}

RefPtr<AttributedString> attributedStringForString(const String& taggedText)
{
    return MarkupRenderer::render(taggedText, attributedStringStyles());
}

} // namespace NSStringAttributed
