/*
 * Picks the light or dark variant of each colour: the tints from fixed pairs of channel values,
 * the label and background colours from SystemColors, except secondaryLabel, whose values are kept
 * here; fonts are looked up by name.
 */
#include "reminders/KPRemindersPalette.h"

#include "ui/SystemColors.h"

using namespace Orvex;

namespace KPRemindersPalette {

namespace {

// Channels come in as 0 to 255 and are divided down to fractions of one, fully opaque: 59 becomes
// about 0.231.
RefPtr<Color> byAppearance(InterfaceStyle style, double r, double g, double b, double darkR, double darkG, double darkB)
{
    if (style == InterfaceStyle::Dark)
        return Color::create(darkR / 255, darkG / 255, darkB / 255, 1);
    return Color::create(r / 255, g / 255, b / 255, 1);
}

} // namespace

RefPtr<Color> red(InterfaceStyle style) { return byAppearance(style, 255, 59, 48, 255, 69, 58); }
RefPtr<Color> green(InterfaceStyle style) { return byAppearance(style, 52, 199, 89, 48, 209, 88); }
RefPtr<Color> blue(InterfaceStyle style) { return byAppearance(style, 0, 122, 255, 10, 132, 255); }
RefPtr<Color> orange(InterfaceStyle style) { return byAppearance(style, 255, 149, 0, 255, 159, 10); }
RefPtr<Color> yellow(InterfaceStyle style) { return byAppearance(style, 255, 204, 0, 255, 214, 10); }
RefPtr<Color> gray(InterfaceStyle style) { return byAppearance(style, 142, 142, 147, 142, 142, 147); }

RefPtr<Color> label()
{
    return SystemColors::label(Appearance::currentInterfaceStyle());
}

RefPtr<Color> secondaryLabel()
{
    // Both variants carry an alpha of 0.6, so the background shows through. The colour is fixed
    // for the appearance at the time of the call and has to be asked for again after a change.
    if (Appearance::currentInterfaceStyle() == InterfaceStyle::Dark)
        return Color::create(235.0 / 255, 235.0 / 255, 245.0 / 255, 0.6);
    return Color::create(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.6);
}

RefPtr<Color> systemBackground()
{
    return SystemColors::systemBackground(Appearance::currentInterfaceStyle());
}

RefPtr<Color> secondarySystemBackground()
{
    return SystemColors::secondarySystemBackground(Appearance::currentInterfaceStyle());
}

Font systemFont(double size)
{
    return Font::named("System", size);
}

Font boldSystemFont(double size)
{
    return Font::named("System-Bold", size);
}

Font italicSystemFont(double size)
{
    return Font::named("System-Italic", size);
}

} // namespace KPRemindersPalette
