/*
 * Draws a rate as a row of star images and turns touches into rates. Source images pass through
 * retint to become the drawn ones, showStars assigns those by comparing each index with m_rate,
 * and starFrame serves both layout and hit testing, so a touch matches what is seen. A touch runs
 * rateAt, then setRate, which redraws and tells the delegate.
 */
#include "viewers/KPRateView.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "ui/ImageView.h"
#include "ui/Touch.h"
#include "ui/ViewAnimation.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRateView)

KPRateView::KPRateView()
{
    m_sourceImage = KPBundleImage::named("star");
    m_sourceImageSelected = KPBundleImage::named("star-selected");
    retint();
    for (int32_t index = 0; index < starCount; ++index) {
        auto star = make<ImageView>(m_starImage);
        star->setAccessibilityIdentifier(String::fromUTF8("star" + std::to_string(index + 1)));
        m_stars.push_back(star);
        addSubview(star);
    }
}

KPRateView::~KPRateView() = default;

void KPRateView::retint()
{
    // Without a tint or a source the image is taken as it is, so a drawn image can be null;
    // starSide then gives 0.
    RefPtr<Color> tint = tintColor();
    auto tinted = [&](const RefPtr<Image>& source) -> RefPtr<Image> {
        return source && tint ? UIImageExtended::imageWithTintColor(*source, *tint) : source;
    };
    m_starImage = tinted(m_sourceImage);
    m_starImageSelected = tinted(m_sourceImageSelected);
}

void KPRateView::showStars(bool animated)
{
    for (int32_t index = 0; index < static_cast<int32_t>(m_stars.size()); ++index) {
        // A rate of 3 gives indexes 0, 1 and 2 the selected image.
        RefPtr<Image> image = index < m_rate ? m_starImageSelected : m_starImage;
        RefPtr<ImageView> star = m_stars[index];
        if (animated)
            ViewAnimation::animate(0.2, [&] { star->setImage(image); });
        else
            star->setImage(image);
    }
}

void KPRateView::setRate(int32_t rate)
{
    // More stars than there are is no rating at all; fewer than none shows none.
    if (rate > starCount)
        return;
    rate = std::max(rate, 0);
    if (rate == m_rate)
        return;
    // Stored before the delegate is called, so rate() already gives the new value there.
    m_rate = rate;
    showStars(true);
    if (auto* delegate = m_delegate.get())
        delegate->rateViewRateChanged(*this, m_rate);
}

void KPRateView::setStarImage(RefPtr<Image> image)
{
    m_sourceImage = std::move(image);
    retint();
    showStars(false);
    // The plain star's size decides the frames, so they are laid out again; the selected image has
    // no part in them.
    setNeedsLayout();
}

void KPRateView::setStarImageSelected(RefPtr<Image> image)
{
    m_sourceImageSelected = std::move(image);
    retint();
    showStars(false);
}

void KPRateView::setTintColor(RefPtr<Color> color)
{
    // The base view must have the colour first: retint reads it back through tintColor().
    View::setTintColor(std::move(color));
    retint();
    showStars(false);
}

double KPRateView::starSide() const
{
    if (!m_starImage)
        return 0;
    Size size = m_starImage->size();
    return std::max(size.width, size.height);
}

Rect KPRateView::starFrame(int32_t index, Size bounds) const
{
    double side = starSide();
    double x = (bounds.width - 10 - 5 * side - 20) / 2;
    return { { x + index * (side + 5), (bounds.height - 10 - side) / 2 }, { side, side } };
}

Size KPRateView::sizeThatFits(Size) const
{
    double side = starSide();
    // Five stars, four gaps of 5 and 10 more: a side of 20 asks for 130 by 30.
    return { 5 * side + 30, side + 10 };
}

void KPRateView::layoutSubviews()
{
    for (int32_t index = 0; index < static_cast<int32_t>(m_stars.size()); ++index)
        m_stars[index]->setFrame(starFrame(index, bounds().size));
}

// A point in a gap or outside the stars changes nothing, and the lowest rate a touch can set is 1.
void KPRateView::rateAt(Point point)
{
    for (int32_t index = 0; index < starCount; ++index) {
        Rect frame = starFrame(index, bounds().size);
        if (point.x >= frame.origin.x && point.x < frame.origin.x + frame.size.width && point.y >= frame.origin.y
            && point.y < frame.origin.y + frame.size.height) {
            setRate(index + 1);
            return;
        }
    }
}

void KPRateView::touchesBegan(const Touch& touch)
{
    rateAt(touch.locationInView(this));
}

void KPRateView::touchesMoved(const Touch& touch)
{
    rateAt(touch.locationInView(this));
}
