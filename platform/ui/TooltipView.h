#pragma once

#include "image/TextLayout.h"
#include "loop/Timer.h"
#include "text/AttributedString.h"
#include "ui/View.h"
#include <functional>

namespace Orvex {

// A pop-up tip: styled text in a rounded bubble whose arrow points at a rectangle of a container view,
// shown above or below it for a while. The bubble keeps an edge margin from the container's sides and
// is at most the width it is given; a tap on it dismisses it when `dismissesOnTap` is set and then runs
// the tap handler. Every dismissal (a tap, `hide`, the time running out on the main loop's clock) runs
// the dismiss handler once. Main thread only.
class TooltipView final : public View {
    ORVEX_OBJECT(TooltipView, View)
public:
    enum class Direction : uint8_t { Up, Down };
    static constexpr double arrowHeight = 8;
    static constexpr double cornerRadius = 6;

    TooltipView();
    ~TooltipView() override;

    RefPtr<Color> bubbleColor() const { return m_bubbleColor; }
    void setBubbleColor(RefPtr<Color> color) { m_bubbleColor = std::move(color); }
    RefPtr<Color> textColor() const { return m_textColor; }
    void setTextColor(RefPtr<Color> color) { m_textColor = std::move(color); }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment) { m_alignment = alignment; }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }
    // The least distance from the container's sides.
    double edgeMargin() const { return m_edgeMargin; }
    void setEdgeMargin(double margin) { m_edgeMargin = margin; }
    // Between the bubble's edges and the text.
    EdgeInsets edgeInsets() const { return m_edgeInsets; }
    void setEdgeInsets(EdgeInsets insets) { m_edgeInsets = insets; }
    bool dismissesOnTap() const { return m_dismissesOnTap; }
    void setDismissesOnTap(bool dismisses) { m_dismissesOnTap = dismisses; }
    std::function<void()> tapHandler;
    std::function<void()> dismissHandler;

    RefPtr<AttributedString> attributedText() const { return m_text; }
    // Replaces the text of a shown tip and lays it out again.
    void setAttributedText(RefPtr<AttributedString>);
    // Puts the tip into the container at the rectangle (container coordinates); a duration of 0 or
    // less keeps it until it is dismissed.
    void show(RefPtr<AttributedString>, Direction, double maximumWidth, View& container, Rect from, double duration);
    void hide();
    bool isShown() const { return superview() != nullptr; }
    // Where the arrow points, in the container's coordinates.
    Rect targetRect() const { return m_from; }
    Direction direction() const { return m_direction; }

    void touchesEnded(const Touch&) override;
    String accessibilityLabel() const override;

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    void place();
    Size textSize(double width) const;
    TextLayout makeLayout(double width) const;

    RefPtr<AttributedString> m_text;
    RefPtr<Color> m_bubbleColor;
    RefPtr<Color> m_textColor;
    TextAlignment m_alignment { TextAlignment::Center };
    Font m_font { Font::named("System", 15) };
    double m_edgeMargin { 8 };
    EdgeInsets m_edgeInsets { 4, 8, 4, 8 };
    bool m_dismissesOnTap { true };
    Direction m_direction { Direction::Up };
    double m_maximumWidth { 200 };
    Rect m_from;
    double m_arrowX { 0 };
    Timer m_dismissTimer;
};

} // namespace Orvex
