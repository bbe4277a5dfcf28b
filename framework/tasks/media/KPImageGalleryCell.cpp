/*
 * Shows a table row with a square thumbnail at the left, a spinner centred on it while there is no
 * image, and the title beside it. setThumbnail picks between image and spinner and asks for a
 * layout; layoutSubviews then sets the frames.
 */
#include "tasks/media/KPImageGalleryCell.h"

#include "runtime/ClassBuilder.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPImageGalleryCell)

KPImageGalleryCell::KPImageGalleryCell(const String& reuseIdentifier)
    : TableViewCell(Style::Subtitle, reuseIdentifier)
    , m_activityIndicator(make<ActivityIndicatorView>())
{
    m_activityIndicator->setHidesWhenStopped(true);
    m_activityIndicator->setAccessibilityIdentifier("activityIndicator");
    contentView().addSubview(m_activityIndicator);
    imageView().setAccessibilityIdentifier("thumbnail");
}

KPImageGalleryCell::~KPImageGalleryCell() = default;

void KPImageGalleryCell::setThumbnail(RefPtr<Image> thumbnail, bool isErrorImage)
{
    // An error image keeps its own size in the middle; a real thumbnail fills the square, and
    // clipping cuts off what sticks out.
    imageView().setContentMode(isErrorImage ? ContentMode::Center : ContentMode::ScaleAspectFill);
    imageView().setClipsToBounds(true);
    if (thumbnail)
        m_activityIndicator->stopAnimating();
    else
        m_activityIndicator->startAnimating();
    // Must follow the null test above, as the move empties the pointer.
    imageView().setImage(std::move(thumbnail));
    setNeedsLayout();
}

void KPImageGalleryCell::layoutSubviews()
{
    // The base class goes first so that the frames below replace its own.
    TableViewCell::layoutSubviews();
    Size size = bounds().size;
    Rect box { { 16, (size.height - thumbnailSide) / 2 }, { thumbnailSide, thumbnailSide } };
    imageView().setFrame(box);
    constexpr double spinner = 20;
    m_activityIndicator->setFrame({ { box.origin.x + (thumbnailSide - spinner) / 2, box.origin.y + (thumbnailSide - spinner) / 2 }, { spinner, spinner } });
    double x = box.origin.x + thumbnailSide + 12;
    // Takes off the accessory and a margin of 16; the clamp covers rows too narrow for any text.
    double width = std::max(0.0, size.width - accessoryWidth() - x - 16);
    textLabel().setFrame({ { x, 0 }, { width, size.height } });
}
