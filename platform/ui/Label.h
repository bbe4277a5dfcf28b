#pragma once

#include "image/TextLayout.h"
#include "text/AttributedString.h"
#include "ui/View.h"
#include <memory>

namespace Orvex {

// Read-only text ("UILabel"): plain or styled, aligned, wrapped or truncated within a number of lines
// (0: any), and optionally shrunk (down to a minimum scale factor) until it fits. The text is centred
// vertically in the bounds, as on the platform.
class Label : public View {
    ORVEX_OBJECT(Label, View)
public:
    Label() = default;
    explicit Label(Rect frame) : View(frame) { }

    const String& text() const { return m_text; }
    void setText(const String&);
    RefPtr<AttributedString> attributedText() const { return m_attributedText; }
    // Replaces the plain text with the styled text's characters.
    void setAttributedText(RefPtr<AttributedString>);
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; invalidateLayout(); }
    // Black unless set.
    // The colour set, else the appearance's label colour (black in light, white in dark).
    RefPtr<Color> textColor() const;
    void setTextColor(RefPtr<Color> color) { m_textColor = std::move(color); invalidateLayout(); }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment) { m_alignment = alignment; invalidateLayout(); }
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { m_lineBreakMode = mode; invalidateLayout(); }
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines) { m_numberOfLines = lines; invalidateLayout(); }
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { m_adjustsFontSize = adjusts; invalidateLayout(); }
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor) { m_minimumScaleFactor = factor; invalidateLayout(); }

    // The font scale the text is drawn at in the current bounds (1 unless shrunk to fit).
    double fittingFontScale() const;

    Size sizeThatFits(Size) const override;
    Size intrinsicContentSize() const override;
    String accessibilityLabel() const override;

protected:
    void drawRect(GraphicsContext&, Rect) override;
    void traitCollectionDidChange(InterfaceStyle previous) override;

private:
    TextLayout makeLayout(std::optional<double> width, double fontScale) const;
    // The layout drawn last, kept for the next drawing in the same size: a screen redraws its labels
    // far more often than their text changes.
    void invalidateLayout() { m_drawnLayout.reset(); }

    String m_text;
    RefPtr<AttributedString> m_attributedText;
    Font m_font { Font::named("System", 17) };
    RefPtr<Color> m_textColor;
    TextAlignment m_alignment { TextAlignment::Left };
    LineBreakMode m_lineBreakMode { LineBreakMode::TruncateTail };
    int m_numberOfLines { 1 };
    bool m_adjustsFontSize { false };
    double m_minimumScaleFactor { 0 };
    std::unique_ptr<TextLayout> m_drawnLayout;
    Size m_drawnSize;
    const void* m_drawnThread { nullptr };
};

} // namespace Orvex
