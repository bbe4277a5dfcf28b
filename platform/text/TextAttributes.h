#pragma once

#include "runtime/Color.h"
#include <cstdint>
#include <optional>

namespace Orvex {

// A font by its face name and size, with the weight and traits its name declares
// ("HelveticaNeue-Bold" is bold, "…-Italic" italic, "Courier" fixed-pitch).
struct Font {
    enum Trait : uint8_t { Bold = 1, Italic = 2, FixedPitch = 4 };

    static Font named(const String& name, double pointSize);

    String name;
    double pointSize { 0 };
    // 400 regular, 700 bold, as in CSS and fontconfig.
    int weight { 400 };
    uint8_t traits { 0 };

    bool isBold() const { return traits & Bold; }
    bool isItalic() const { return traits & Italic; }
    bool isFixedPitch() const { return traits & FixedPitch; }
    bool operator==(const Font&) const = default;
};

// The look of a stretch of text. Unset attributes leave the look of the surrounding text.
struct TextAttributes {
    enum class Strikethrough : uint8_t { None, Single };
    enum class Underline : uint8_t { None, Single };

    std::optional<Font> font;
    RefPtr<Color> foregroundColor;
    RefPtr<Color> backgroundColor;
    std::optional<Strikethrough> strikethrough;
    std::optional<Underline> underline;
    // The link a tap on the stretch opens ("NSLinkAttributeName"); null for none.
    String link;

    bool isEmpty() const
    {
        return !font && !foregroundColor && !backgroundColor && !strikethrough && !underline && link.isNull();
    }
    // These attributes with every attribute that the style sets replaced by the style's.
    TextAttributes overlaidWith(const TextAttributes& style) const;
    bool operator==(const TextAttributes&) const;
    // "font: HelveticaNeue 16; color: …" for descriptions and test messages.
    String description() const;
};

} // namespace Orvex
