/*
 * Builds the named colours from red, green, blue and alpha components between 0 and 1. Functions
 * that take a style return the dark variant for Dark and the light one otherwise; the style is
 * read at the call, so a caller must ask again when the appearance changes.
 */
#include "ui/SystemColors.h"

namespace Orvex::SystemColors {

RefPtr<Color> white()
{
    return Color::create(1, 1, 1, 1);
}

RefPtr<Color> black()
{
    return Color::create(0, 0, 0, 1);
}

RefPtr<Color> darkGray()
{
    return Color::create(1.0 / 3, 1.0 / 3, 1.0 / 3, 1);
}

RefPtr<Color> gray()
{
    return Color::create(0.5, 0.5, 0.5, 1);
}

RefPtr<Color> lightGray()
{
    return Color::create(2.0 / 3, 2.0 / 3, 2.0 / 3, 1);
}

RefPtr<Color> systemBlue()
{
    // The double literal matters: 122 / 255 in integers would be 0.
    return Color::create(0, 122.0 / 255, 1, 1);
}

RefPtr<Color> systemGreen()
{
    return Color::create(52.0 / 255, 199.0 / 255, 89.0 / 255, 1);
}

RefPtr<Color> systemRed()
{
    return Color::create(1, 59.0 / 255, 48.0 / 255, 1);
}

RefPtr<Color> secondaryLabel(InterfaceStyle style)
{
    // Alpha 0.6 lets the background through: over white, the light variant's red of 60 shows as
    // 138 of 255.
    if (style == InterfaceStyle::Dark)
        return Color::create(235.0 / 255, 235.0 / 255, 245.0 / 255, 0.6);
    return Color::create(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.6);
}

RefPtr<Color> yellow()
{
    return Color::create(1, 1, 0, 1);
}

RefPtr<Color> orange()
{
    return Color::create(1, 0.5, 0, 1);
}

RefPtr<Color> red()
{
    return Color::create(1, 0, 0, 1);
}

RefPtr<Color> blue()
{
    return Color::create(0, 0, 1, 1);
}

RefPtr<Color> tertiaryLabel(InterfaceStyle style)
{
    // The same hues as secondaryLabel at half its alpha, so the text stands out less.
    if (style == InterfaceStyle::Dark)
        return Color::create(235.0 / 255, 235.0 / 255, 245.0 / 255, 0.3);
    return Color::create(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.3);
}

RefPtr<Color> label(InterfaceStyle style)
{
    return style == InterfaceStyle::Dark ? white() : black();
}

RefPtr<Color> systemBackground(InterfaceStyle style)
{
    return style == InterfaceStyle::Dark ? black() : white();
}

RefPtr<Color> secondarySystemBackground(InterfaceStyle style)
{
    // Dark surfaces get lighter with rank, with red at 0, 28 and 44 of 255; light ones go 255, 242
    // and back to 255.
    if (style == InterfaceStyle::Dark)
        return Color::create(28.0 / 255, 28.0 / 255, 30.0 / 255, 1);
    return Color::create(242.0 / 255, 242.0 / 255, 247.0 / 255, 1);
}

RefPtr<Color> tertiarySystemBackground(InterfaceStyle style)
{
    if (style == InterfaceStyle::Dark)
        return Color::create(44.0 / 255, 44.0 / 255, 46.0 / 255, 1);
    return white();
}

} // namespace Orvex::SystemColors
