/*
 * Shows a glance's photo at the size its leaf asks for. setImage crops, scales and rounds the
 * picture and hands the result to an inner image view; the sizing methods and layoutSubviews then
 * work from that prepared picture and the leaf's settings. The leaf therefore has to be set before
 * the image, and a changed round setting or custom size takes effect only when setImage runs
 * again.
 */
#include "glance/KPGlanceImageView.h"

#include "glance/KPGlanceImage.h"
#include "glance/KPGlanceLayout.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "tasks/media/KPTask_CropPhoto.h"
#include "ui/ImageView.h"
#include "utilities/UIImageExtended.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceImageView)

KPGlanceImageView::KPGlanceImageView()
    : m_imageView(make<ImageView>())
{
    setClipsToBounds(true);
    m_imageView->setContentMode(ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    addSubview(m_imageView);
}

KPGlanceImageView::~KPGlanceImageView() = default;

double KPGlanceImageView::dimension() const
{
    if (!m_glanceImage)
        return 0;
    double value = m_glanceImage->imageDimension();
    // The negative codes pass through; NaN and infinity become 0, the image's own size.
    return std::isfinite(value) ? value : 0;
}

double KPGlanceImageView::contentInset() const
{
    return m_glanceImage ? KPGlanceLayout::length(m_glanceImage->inset()) : 0;
}

RefPtr<Image> KPGlanceImageView::image() const
{
    return m_imageView->image();
}

Size KPGlanceImageView::imageSize() const
{
    RefPtr<Image> shown = m_imageView->image();
    return shown ? shown->size() : Size {};
}

void KPGlanceImageView::setImage(const RefPtr<Image>& given)
{
    RefPtr<Image> image = given;
    double side = dimension();
    if (image && side > 0) {
        // The picture is cut to 1:1 first, so that fitting it into the square side leaves no bare
        // strip; an empty crop rectangle leaves it uncut.
        Rect square = KPTask_CropPhoto::cropRect(image->size(), 1, 1);
        if (square.size.width > 0 && square.size.height > 0)
            image = UIImageExtended::cropImage(*image, square);
        side = KPGlanceLayout::length(side);
        image = UIImageExtended::resizeImageToFitSize(image, { side, side }, 0);
    } else if (image && side == KPGlanceImage::CustomSize) {
        Size target = KPGlanceLayout::preparedImageSize(side, image->size(), m_glanceImage->customWidth(), m_glanceImage->customHeight());
        image = UIImageExtended::resizeImageToFitSize(image, target, 0);
    }
    // Rounding comes last because the radius is half the final width: 30 for a picture 60 wide,
    // which makes a circle of a square.
    if (image && m_glanceImage && m_glanceImage->roundShape())
        image = UIImageExtended::roundedImage(*image, static_cast<float>(image->size().width / 2));
    m_imageView->setImage(image);
    setNeedsLayout();
}

Size KPGlanceImageView::intrinsicContentSize() const
{
    double inset = contentInset();
    double side = dimension();
    if (side > 0) {
        side = KPGlanceLayout::length(side);
        return { side + 2 * inset, side + 2 * inset };
    }
    // Stripe, custom and original sizes end here with the prepared picture's size; without a
    // picture only the insets remain.
    Size size = imageSize();
    return { size.width + 2 * inset, size.height + 2 * inset };
}

Size KPGlanceImageView::sizeThatFits(Size offered) const
{
    return KPGlanceLayout::imageSizeThatFits(dimension(), imageSize(), contentInset(), offered);
}

void KPGlanceImageView::layoutSubviews()
{
    Rect content = contentRect();
    double side = dimension();
    Size size = side > 0 ? Size { KPGlanceLayout::length(side), KPGlanceLayout::length(side) } : imageSize();
    // Only the width is tested, and both sides shrink by one factor: 60 × 60 in a content 40 wide
    // becomes 40 × 40.
    if (size.width > content.size.width && size.width > 0) {
        double factor = std::max(0.0, content.size.width) / size.width;
        size = { size.width * factor, size.height * factor };
    }
    double y = content.origin.y + (content.size.height - size.height) / 2;
    switch (m_glanceImage ? m_glanceImage->align() : 0) {
    case 0:
        m_imageView->setFrame({ { content.origin.x, y }, size });
        break;
    case 1:
        m_imageView->setFrame({ { content.origin.x + (content.size.width - size.width) / 2, y }, size });
        break;
    case 2:
        m_imageView->setFrame({ { content.origin.x + content.size.width - size.width, y }, size });
        break;
    // An unknown alignment leaves the image view's frame as it was.
    default:
        break;
    }
    KPGlanceObjectView::layoutSubviews();
}
