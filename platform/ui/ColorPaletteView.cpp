/*
 * Draws a grid of colour cells and turns touches into a picked colour. The cells are computed, not
 * stored: drawing and touch handling both go through `colorOfCell`, so a touch picks the colour
 * that is drawn there. A touch passes through Control first, then `pick` looks up the cell, stores
 * its colour and reports it. `m_color` is the state shared by picking and drawing; the marked cell
 * is found again from it at each redraw.
 */
#include "ui/ColorPaletteView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/Touch.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS(ColorPaletteView)

namespace {

// Splits the hue circle into six sectors and blends between their corner colours. Hue 1/12 at full
// saturation and brightness gives h 0.5, sector 0, f 0.5, so p is 0, t is 0.5 and the result is
// (1, 0.5, 0).
RefPtr<Color> paletteColorFromHSB(double hue, double saturation, double brightness)
{
    double h = std::fmod(hue, 1.0) * 6;
    int sector = static_cast<int>(std::floor(h));
    double f = h - sector;
    double p = brightness * (1 - saturation);
    double q = brightness * (1 - saturation * f);
    double t = brightness * (1 - saturation * (1 - f));
    switch (sector) {
    case 0:
        return Color::create(brightness, t, p);
    case 1:
        return Color::create(q, brightness, p);
    case 2:
        return Color::create(p, brightness, t);
    case 3:
        return Color::create(p, q, brightness);
    case 4:
        return Color::create(t, p, brightness);
    default:
        return Color::create(brightness, p, q);
    }
}

// Squared distance in RGB. The root is left out because the result is only compared with other
// squared distances.
double paletteDistance(const Color& a, const Color& b)
{
    double red = a.red() - b.red();
    double green = a.green() - b.green();
    double blue = a.blue() - b.blue();
    return red * red + green * green + blue * blue;
}

} // namespace

ColorPaletteView::ColorPaletteView() : Control(Rect { {}, { 312, 208 } })
{
}

RefPtr<Color> ColorPaletteView::colorOfCell(int column, int row)
{
    // Out-of-range cells become the nearest edge cell, so a finger dragged past the border keeps
    // picking along it.
    column = std::clamp(column, 0, hueColumns);
    row = std::clamp(row, 0, rows - 1);
    if (column == hueColumns) {
        // Row 0 is white, row 7 black, in steps of 1/7.
        double grey = 1 - static_cast<double>(row) / (rows - 1);
        return Color::create(grey, grey, grey);
    }
    double hue = static_cast<double>(column) / hueColumns;
    // The upper half runs from pale to full colour, the lower half from full colour to dark.
    double half = rows / 2.0;
    // Rows 0 to 3 have saturations 0.25, 0.4375, 0.625 and 0.8125 at full brightness; rows 4 to 7
    // are fully saturated with brightness 0.825, 0.65, 0.475 and 0.3.
    if (row < half)
        return paletteColorFromHSB(hue, 0.25 + 0.75 * row / half, 1);
    return paletteColorFromHSB(hue, 1, 1 - 0.7 * (row - half + 1) / half);
}

Rect ColorPaletteView::cellRect(int column, int row) const
{
    double width = bounds().size.width / (hueColumns + 1);
    double height = bounds().size.height / rows;
    return { { bounds().origin.x + column * width, bounds().origin.y + row * height }, { width, height } };
}

RefPtr<Color> ColorPaletteView::colorAtPoint(Point point) const
{
    double width = bounds().size.width / (hueColumns + 1);
    double height = bounds().size.height / rows;
    // Empty bounds would mean dividing by zero below; `pick` ignores the null.
    if (width <= 0 || height <= 0)
        return nullptr;
    // At the default size a cell is 24 by 26, so the point (50, 30) falls in column 2, row 1.
    int column = static_cast<int>(std::floor((point.x - bounds().origin.x) / width));
    int row = static_cast<int>(std::floor((point.y - bounds().origin.y) / height));
    return colorOfCell(column, row);
}

void ColorPaletteView::setColor(RefPtr<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void ColorPaletteView::pick(const Touch& touch)
{
    if (!isEnabled())
        return;
    RefPtr<Color> picked = colorAtPoint(touch.locationInView(this));
    // Moving within one cell reports nothing after the first pick.
    if (!picked || (m_color && m_color->isEqual(*picked)))
        return;
    // Stored before the event goes out, so targets already read the new colour.
    setColor(picked);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void ColorPaletteView::touchesBegan(const Touch& touch)
{
    Control::touchesBegan(touch);
    pick(touch);
}

void ColorPaletteView::touchesMoved(const Touch& touch)
{
    Control::touchesMoved(touch);
    pick(touch);
}

void ColorPaletteView::drawRect(GraphicsContext& context, Rect)
{
    int markedColumn = -1;
    int markedRow = -1;
    // A squared distance, about 0.14 unsquared: a colour at least this far from each cell gets no
    // mark.
    double nearest = 0.02;
    for (int column = 0; column <= hueColumns; ++column) {
        for (int row = 0; row < rows; ++row) {
            RefPtr<Color> cell = colorOfCell(column, row);
            context.setFillColor(*cell);
            context.fillRect(cellRect(column, row));
            if (m_color) {
                double distance = paletteDistance(*cell, *m_color);
                if (distance < nearest) {
                    nearest = distance;
                    markedColumn = column;
                    markedRow = row;
                }
            }
        }
    }
    if (markedColumn < 0)
        return;
    Rect marked = cellRect(markedColumn, markedRow);
    context.setStrokeColor(*Color::create(1, 1, 1));
    context.setLineWidth(3);
    // Inset by half the line width, so the white ring stays inside the cell; the thin black line
    // then follows the cell's edge. Both come after the fills, which would otherwise paint over
    // them.
    context.addRect({ { marked.origin.x + 1.5, marked.origin.y + 1.5 }, { marked.size.width - 3, marked.size.height - 3 } });
    context.strokePath();
    context.setStrokeColor(*Color::create(0, 0, 0));
    context.setLineWidth(1);
    context.addRect(marked);
    context.strokePath();
}

} // namespace Orvex
