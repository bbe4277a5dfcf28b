/*
 * Blurs the pixels already drawn beneath the view and lays a translucent tint over them. Drawing
 * copies the covered part of the context's bitmap, blurs the copy, draws it back clipped to the
 * corner radius and then fills the tint. The result therefore depends on drawing order: only what
 * reached the context before this view can show through. The content view is kept at the size of
 * the bounds.
 */
#include "ui/BlurView.h"

#include "image/Bitmap.h"
#include "image/GraphicsContext.h"
#include "image/PhotoEffects.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(BlurView, "UIVisualEffectView")

BlurView::BlurView(Style style)
    : m_style(style)
    , m_contentView(make<View>())
{
    setOpaque(false);
    addSubview(m_contentView);
}

BlurView::~BlurView() = default;

RefPtr<Color> BlurView::overlayColor() const
{
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    switch (m_style) {
    case Style::ExtraLight:
        return Color::create(0.97, 0.97, 0.97, 0.8);
    case Style::Light:
        return Color::create(1, 1, 1, 0.3);
    case Style::Dark:
        return Color::create(0.11, 0.11, 0.11, 0.73);
    case Style::Regular:
        return dark ? Color::create(0.11, 0.11, 0.11, 0.73) : Color::create(1, 1, 1, 0.3);
    case Style::Prominent:
        return dark ? Color::create(0.18, 0.18, 0.18, 0.82) : Color::create(0.97, 0.97, 0.97, 0.8);
    }
    // Reached only by a style value outside the enum; `drawRect` then leaves out the tint.
    return nullptr;
}

void BlurView::layoutSubviews()
{
    m_contentView->setFrame(bounds());
}

void BlurView::drawRect(GraphicsContext& context, Rect)
{
    Rect area = bounds();
    std::optional<Rect> device = context.deviceRect(area);
    const Bitmap* drawn = context.pixels();
    // Without a device rectangle or readable pixels the blur is skipped, but the tint is still
    // drawn.
    if (device && drawn) {
        // Rounding outwards takes in partly covered pixels: 10.4 to 50.2 becomes 10 to 51.
        // Clamping keeps the row copies below inside the bitmap.
        int x0 = std::clamp(static_cast<int>(std::floor(device->origin.x)), 0, drawn->width());
        int y0 = std::clamp(static_cast<int>(std::floor(device->origin.y)), 0, drawn->height());
        int x1 = std::clamp(static_cast<int>(std::ceil(device->origin.x + device->size.width)), 0, drawn->width());
        int y1 = std::clamp(static_cast<int>(std::ceil(device->origin.y + device->size.height)), 0, drawn->height());
        if (x1 > x0 && y1 > y0) {
            auto backdrop = Bitmap::create(x1 - x0, y1 - y0);
            for (int y = y0; y < y1; ++y)
                std::copy_n(drawn->row(y) + x0, x1 - x0, backdrop->row(y - y0));
            // The radius is in points but the blur works on pixels. A view 100 pt wide that covers
            // 200 pixels gives 2, so a radius of 10 blurs by 20.
            double pixelsPerPoint = device->size.width / std::max(1.0, area.size.width);
            if (RefPtr<Bitmap> blurred = PhotoEffects::boxBlur(*backdrop, m_radius * pixelsPerPoint)) {
                if (RefPtr<Image> image = Image::create(blurred, pixelsPerPoint)) {
                    // The clip must not outlast the image, so the state is saved and restored
                    // around it.
                    context.saveState();
                    context.clipToRoundedRect(area, cornerRadius());
                    context.drawImage(*image, area);
                    context.restoreState();
                }
            }
        }
    }
    if (RefPtr<Color> tint = overlayColor()) {
        context.setFillColor(*tint);
        context.fillRoundedRect(area, cornerRadius());
    }
}

} // namespace Orvex
