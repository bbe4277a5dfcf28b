/*
 * Draws an image inside a view's rectangle. drawRect asks placement where the image lands,
 * converts that size to device pixels and has rendition resample the image to them; the last
 * result is kept in m_rendition. Without a usable pixel size the image itself is drawn with the
 * high-quality filter. setImage must drop the kept rendition, since the check for reusing it
 * compares sizes only.
 */
#include "ui/ImageView.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ImageView, "UIImageView")

ImageView::ImageView(RefPtr<Image> image)
{
    setImage(std::move(image));
    if (m_image)
        setFrame({ {}, m_image->size() });
}

void ImageView::setImage(RefPtr<Image> image)
{
    m_image = std::move(image);
    m_rendition = nullptr;
    setNeedsDisplay();
}

RefPtr<Image> ImageView::rendition(Size pixels)
{
    int width = static_cast<int>(std::lround(pixels.width));
    int height = static_cast<int>(std::lround(pixels.height));
    // Null sends drawRect back to drawing the image itself.
    if (width <= 0 || height <= 0)
        return nullptr;
    // Reads m_image unchecked: drawRect has already returned when there is none.
    if (width == m_image->pixelWidth() && height == m_image->pixelHeight())
        return m_image;
    if (m_rendition && m_rendition->pixelWidth() == width && m_rendition->pixelHeight() == height)
        return m_rendition;
    GraphicsContext context({ static_cast<double>(width), static_cast<double>(height) }, 1);
    context.setInterpolationQuality(InterpolationQuality::High);
    context.setBlendMode(BlendMode::Copy);
    context.drawImage(*m_image, { {}, { static_cast<double>(width), static_cast<double>(height) } });
    m_rendition = context.takeImage();
    return m_rendition;
}

Rect ImageView::placement(Size image, Rect bounds, ContentMode mode)
{
    // Guards the divisions below; an image without area gets the whole bounds.
    if (image.width <= 0 || image.height <= 0)
        return bounds;
    double scale = 1;
    switch (mode) {
    case ContentMode::ScaleToFill:
        return bounds;
    case ContentMode::ScaleAspectFit:
        // For a 200 by 100 image in bounds of 100 by 100 the ratios are 0.5 and 1: fitting takes
        // 0.5 and gives 100 by 50, filling takes 1 and keeps 200 by 100.
        scale = std::min(bounds.size.width / image.width, bounds.size.height / image.height);
        break;
    case ContentMode::ScaleAspectFill:
        scale = std::max(bounds.size.width / image.width, bounds.size.height / image.height);
        break;
    case ContentMode::Center:
        break;
    }
    Size size { image.width * scale, image.height * scale };
    // Half the spare room goes on each side. It is negative for an image larger than the bounds:
    // (100 - 200) / 2 starts it 50 to the left, and the clip in drawRect cuts the overhang.
    return { { bounds.origin.x + (bounds.size.width - size.width) / 2,
                 bounds.origin.y + (bounds.size.height - size.height) / 2 },
        size };
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size {};
}

Size ImageView::intrinsicContentSize() const
{
    return m_image ? m_image->size() : Size { noIntrinsicMetric, noIntrinsicMetric };
}

void ImageView::drawRect(GraphicsContext& context, Rect rect)
{
    if (!m_image)
        return;
    Rect placed = placement(m_image->size(), rect, m_contentMode);
    std::optional<Size> pixels = context.deviceSize(placed.size);
    RefPtr<Image> shown = pixels ? rendition(*pixels) : nullptr;
    context.saveState();
    context.clipToRect(rect);
    // A rendition of the pixels covered (to the nearest whole pixel) needs no filtering of its own.
    context.setInterpolationQuality(shown ? InterpolationQuality::Low : InterpolationQuality::High);
    context.drawImage(shown ? *shown : *m_image, placed);
    context.restoreState();
}

} // namespace Orvex
