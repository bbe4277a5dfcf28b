/*
 * Derives a font's weight and traits from its face name, and merges, compares and prints sets of
 * text attributes. An attribute counts as set when its optional holds a value, its color pointer
 * is not null or its link is not null. An explicit None is therefore a set value, distinct from an
 * unset one.
 */
#include "text/TextAttributes.h"

#include "runtime/Format.h"

namespace Orvex {

Font Font::named(const String& name, double pointSize)
{
    Font font;
    font.name = name;
    font.pointSize = pointSize;
    // Words match anywhere in the name and in any letter case: "Courier-BoldOblique" gets weight
    // 700 and traits 1 | 2 | 4 = 7.
    String lowered = name.lowercased();
    if (lowered.contains("bold") || lowered.contains("heavy") || lowered.contains("black")) {
        font.weight = 700;
        font.traits |= Bold;
    }
    if (lowered.contains("italic") || lowered.contains("oblique"))
        font.traits |= Italic;
    if (lowered.contains("courier") || lowered.contains("mono") || lowered.contains("menlo"))
        font.traits |= FixedPitch;
    return font;
}

// The font is replaced whole, so name and size are not merged separately. A style with underline
// None turns off an inherited Single, while an unset underline keeps it.
TextAttributes TextAttributes::overlaidWith(const TextAttributes& style) const
{
    TextAttributes result = *this;
    if (style.font)
        result.font = style.font;
    if (style.foregroundColor)
        result.foregroundColor = style.foregroundColor;
    if (style.backgroundColor)
        result.backgroundColor = style.backgroundColor;
    if (style.strikethrough)
        result.strikethrough = style.strikethrough;
    if (style.underline)
        result.underline = style.underline;
    if (!style.link.isNull())
        result.link = style.link;
    return result;
}

static bool sameColor(const RefPtr<Color>& a, const RefPtr<Color>& b)
{
    // Two unset colors are equal and one unset color differs from a set one; this must come first,
    // as the comparison below dereferences both.
    if (!a || !b)
        return !a && !b;
    return a == b || a->isEqual(*b);
}

bool TextAttributes::operator==(const TextAttributes& other) const
{
    return font == other.font && sameColor(foregroundColor, other.foregroundColor)
        && sameColor(backgroundColor, other.backgroundColor) && strikethrough == other.strikethrough
        && underline == other.underline && link == other.link;
}

String TextAttributes::description() const
{
    StringBuilder builder;
    auto add = [&](const String& part) {
        if (!builder.isEmpty())
            builder.append(u"; ");
        builder.append(part);
    };
    if (font)
        add(format("font: %@ %g", { font->name, font->pointSize }));
    if (foregroundColor)
        add("color: " + foregroundColor->description());
    if (backgroundColor)
        add("background: " + backgroundColor->description());
    if (strikethrough)
        add(*strikethrough == Strikethrough::Single ? "strikethrough: single" : "strikethrough: none");
    if (underline)
        add(*underline == Underline::Single ? "underline: single" : "underline: none");
    if (!link.isNull())
        add("link: " + link);
    return builder.toString();
}

} // namespace Orvex
