#pragma once

#include "runtime/Color.h"
#include "text/TextAttributes.h"
#include <memory>

namespace Orvex {

class AttributedString;
class TextLayoutBackend;

enum class TextAlignment : uint8_t { Left, Center, Right, Justified };
// How text that does not fit is cut: wrapped at words (or characters), clipped, or shortened with an
// ellipsis at the head, the middle or the tail of the last line shown.
enum class LineBreakMode : uint8_t { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Styled text laid out in lines (pango, in the drawing module; without it a layout is empty): measured
// in points and drawn into a GraphicsContext. The
// face names of the design map to the fonts of the Debian package fonts-dejavu-core ("DejaVu Sans",
// "DejaVu Sans Mono" for fixed pitch) with their weight and slant; glyphs are placed without hinting,
// so a layout measures and draws the same at every scale and in every run. One thread at a time.
class TextLayout final {
public:
    TextLayout(const String&, const Font&, RefPtr<Color> = nullptr);
    // Runs without a font or colour take the base ones.
    TextLayout(const AttributedString&, const Font& baseFont, RefPtr<Color> baseColor = nullptr);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    // No width: one line per paragraph, never wrapped or truncated.
    void setWidth(std::optional<double>);
    void setAlignment(TextAlignment);
    void setLineBreakMode(LineBreakMode);
    // 0 for no limit.
    void setMaximumNumberOfLines(int);
    // Multiplies every font size (shrinking to fit).
    void setFontScale(double);

    // The extent of the lines shown, in points.
    Size size() const;
    int lineCount() const;
    // Whether lines were left out or shortened to keep within the width and the line limit.
    bool isTruncated() const;
    // Where the character at the UTF-16 position stands (its line's top and height; zero width past the
    // end), from the layout's top left corner.
    Rect rectForIndex(size_t) const;
    // The UTF-16 position of the character under the point (the nearest one on the nearest line).
    size_t indexAtPoint(Point) const;

private:
    friend class GraphicsContext;
    std::unique_ptr<TextLayoutBackend> m_backend;
};

} // namespace Orvex
