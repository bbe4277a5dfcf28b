#pragma once

#include "image/DrawingModule.h"
#include <pango/pangocairo.h>

namespace Orvex {

// A TextLayout's text laid out by pango, drawn into the module's cairo contexts.
class PangoTextLayout final : public TextLayoutBackend {
public:
    PangoTextLayout(
        const String&, const std::vector<AttributedString::Run>&, const Font& baseFont, RefPtr<Color> baseColor);

    void setWidth(std::optional<double>) override;
    void setAlignment(TextAlignment) override;
    void setLineBreakMode(LineBreakMode) override;
    void setMaximumNumberOfLines(int) override;
    void setFontScale(double) override;
    Size size() const override;
    int lineCount() const override;
    bool isTruncated() const override;
    Rect rectForIndex(size_t) const override;
    size_t indexAtPoint(Point) const override;

    // The text with the top left corner of its first line at the point.
    void draw(cairo_t*, Point origin) const;

private:
    struct LayoutDeleter {
        void operator()(PangoLayout* layout) const { g_object_unref(layout); }
    };

    PangoLayout* prepared() const;
    // Lines shown: all, or the first maximumLines when wrapping without an ellipsis.
    int shownLines() const;

    String m_text;
    std::vector<AttributedString::Run> m_runs;
    Font m_baseFont;
    RefPtr<Color> m_baseColor;
    std::optional<double> m_width;
    TextAlignment m_alignment { TextAlignment::Left };
    LineBreakMode m_lineBreakMode { LineBreakMode::WordWrap };
    int m_maximumLines { 0 };
    double m_fontScale { 1 };
    mutable std::unique_ptr<PangoLayout, LayoutDeleter> m_layout;
};

} // namespace Orvex
