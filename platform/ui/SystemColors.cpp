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

RefPtr<Color> tertiaryLabel(InterfaceStyle style)
{
    if (style == InterfaceStyle::Dark)
        return Color::create(235.0 / 255, 235.0 / 255, 245.0 / 255, 0.3);
    return Color::create(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.3);
}

} // namespace Orvex::SystemColors
