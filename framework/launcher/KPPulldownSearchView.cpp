/*
 * Draws a search glyph that grows with a pull and switches to its selected image at 100 percent.
 * progressForPull turns the pull's distance into a percentage, and setProgress turns a percentage
 * into visibility, scale and armed state. The image is rebuilt when the armed state or the color
 * changes, since both go into it.
 */
#include "launcher/KPPulldownSearchView.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "services/KPFeedbackSupport.h"
#include "ui/ImageView.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPulldownSearchView)

namespace {

constexpr double glyphSide = 28;
constexpr double gap = 2;
constexpr int64_t armedFeedback = 6;

} // namespace

KPPulldownSearchView::KPPulldownSearchView()
    : m_imageView(make<ImageView>())
{
    m_imageView->setImage(glyph());
    m_imageView->setHidden(true);
    m_imageView->setFrame({ { gap, gap }, { glyphSide, glyphSide } });
    addSubview(m_imageView);
}

KPPulldownSearchView::~KPPulldownSearchView() = default;

RefPtr<Image> KPPulldownSearchView::glyph() const
{
    auto image = KPBundleImage::named(m_armed ? "search-selected" : "search");
    if (!image || !m_foregroundColor)
        return image;
    return UIImageExtended::imageWithTintColor(*image, *m_foregroundColor);
}

void KPPulldownSearchView::setForegroundColor(RefPtr<Color> color)
{
    if (color == m_foregroundColor || (color && m_foregroundColor && color->isEqual(*m_foregroundColor)))
        return;
    m_foregroundColor = std::move(color);
    m_imageView->setImage(glyph());
}

float KPPulldownSearchView::progressForPull(double pull) const
{
    // At a height of 32, a pull of 16 points gives 50 and one of 48 gives 150; there is no upper
    // cap here.
    return pull > 0 ? float(pull / intrinsicContentSize().height * 100) : 0;
}

void KPPulldownSearchView::setProgress(float progress)
{
    if (progress == m_progress)
        return;
    m_imageView->setHidden(progress <= 0);
    m_progress = progress;
    double scale = std::min(1.0, double(progress) / 100);
    m_imageView->setTransform(AffineTransform::scale(scale, scale));
    bool armed = progress >= 100;
    // Feedback plays on crossing into 100, so further pulling stays silent until progress has
    // dropped below it.
    if (armed == m_armed)
        return;
    m_armed = armed;
    m_imageView->setImage(glyph());
    if (armed)
        KPFeedbackSupport::feedback(armedFeedback);
}
