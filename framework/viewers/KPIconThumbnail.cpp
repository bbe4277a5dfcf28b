/*
 * Draws an action icon at the size a row needs. A glyph is tinted first, then fitted and laid over
 * its background colour; other icons are only resized to fit. An icon without an image gives null.
 */
#include "viewers/KPIconThumbnail.h"

#include "image/Image.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/Value.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

namespace KPIconThumbnail {

RefPtr<Color> defaultForeground(InterfaceStyle style)
{
    return style == InterfaceStyle::Dark ? Color::create(1, 1, 1) : Color::create(0, 0, 0);
}

RefPtr<Image> render(const KPActionIcon& icon, Size size, InterfaceStyle style, const Color* foreground)
{
    RefPtr<Image> image = icon.icon();
    if (!image)
        return nullptr;
    if (icon.type() == KPActionIconTypeGlyph) {
        // The icon's own colour wins, then the caller's foreground, then the default of the style.
        RefPtr<Color> color = icon.foregroundColor();
        if (!color)
            color = foreground ? RefPtr<Color>(const_cast<Color*>(foreground)) : defaultForeground(style);
        RefPtr<Image> tinted = UIImageExtended::imageWithTintColor(*image, *color);
        // The glyph fills its tile at 1 / 1.67 of the tile.
        Size glyph { size.width / glyphScale, size.height / glyphScale };
        // For a 50 point tile the glyph gets about 29.9 points (50 / 1.67). If fitting yields
        // nothing, the tinted image is passed on unfitted.
        RefPtr<Image> fitted = UIImageExtended::resizeImageToFit(tinted, glyph, 0);
        RefPtr<Color> background = icon.backgroundColor();
        return KPCustomActionIcon::imageWithGlyph(fitted ? fitted.get() : tinted.get(), size, nullptr, background.get());
    }
    return UIImageExtended::resizeImageToFit(image, size, 0);
}

} // namespace KPIconThumbnail
