#pragma once

#include "ui/Control.h"

namespace Orvex {

// A palette of colours to pick from: columns of hues from red round to magenta, light at the top and
// dark at the bottom, with a column of greys on the right. A touch picks the colour under it, which
// becomes `color` and sends ValueChanged; setting `color` marks the nearest cell and sends nothing.
class ColorPaletteView final : public Control {
    ORVEX_OBJECT(ColorPaletteView, Control)
public:
    ColorPaletteView();

    static constexpr int hueColumns = 12;
    static constexpr int rows = 8;

    RefPtr<Color> color() const { return m_color; }
    void setColor(RefPtr<Color>);

    // The colour of the cell at the point of the bounds.
    RefPtr<Color> colorAtPoint(Point) const;
    // The colour of a cell: columns 0 to 11 are hues, 12 the greys.
    static RefPtr<Color> colorOfCell(int column, int row);

    void touchesBegan(const Touch&) override;
    void touchesMoved(const Touch&) override;

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    void pick(const Touch&);
    Rect cellRect(int column, int row) const;

    RefPtr<Color> m_color;
};

} // namespace Orvex
