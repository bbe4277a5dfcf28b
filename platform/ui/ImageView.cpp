#include "ui/ImageView.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>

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
    setNeedsDisplay();
}

Rect ImageView::placement(Size image, Rect bounds, ContentMode mode)
{
    if (image.width <= 0 || image.height <= 0)
        return bounds;
    double scale = 1;
    switch (mode) {
    case ContentMode::ScaleToFill:
        return bounds;
    case ContentMode::ScaleAspectFit:
        scale = std::min(bounds.size.width / image.width, bounds.size.height / image.height);
        break;
    case ContentMode::ScaleAspectFill:
        scale = std::max(bounds.size.width / image.width, bounds.size.height / image.height);
        break;
    case ContentMode::Center:
        break;
    }
    Size size { image.width * scale, image.height * scale };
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
    context.saveState();
    context.clipToRect(rect);
    context.setInterpolationQuality(InterpolationQuality::High);
    context.drawImage(*m_image, placement(m_image->size(), rect, m_contentMode));
    context.restoreState();
}

} // namespace Orvex
