/*
 * Wraps one activity indicator in a transparent view and switches it between spinning and hidden
 * as the progress value changes.
 */
#include "engine/KPInlaidProgressView.h"

#include "runtime/ClassBuilder.h"
#include "ui/ActivityIndicatorView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInlaidProgressView)

KPInlaidProgressView::KPInlaidProgressView() : KPInlaidProgressView(Rect {}) { }

KPInlaidProgressView::KPInlaidProgressView(Rect frame)
    : View(frame)
    , m_indicator(make<ActivityIndicatorView>(ActivityIndicatorView::styleMedium))
{
    setOpaque(false);
    setBackgroundColor(Color::create(0, 0, 0, 0));
    addSubview(m_indicator);
}

KPInlaidProgressView::~KPInlaidProgressView() = default;

void KPInlaidProgressView::layoutSubviews()
{
    Rect area = bounds();
    // A margin of 2 on each side: bounds of 20 by 20 give the indicator 16 by 16.
    m_indicator->setFrame({ { area.origin.x + 2, area.origin.y + 2 }, { area.size.width - 4, area.size.height - 4 } });
}

// Progress starts at -1, so setProgress(-1) on a new view returns early; attaching the view is
// what starts the spinner. Detaching stops it.
void KPInlaidProgressView::didMoveToSuperview()
{
    if (!superview())
        m_indicator->stopAnimating();
    else if (m_progress == -1)
        m_indicator->startAnimating();
}

void KPInlaidProgressView::setProgress(float progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    if (progress < 0) {
        m_indicator->setHidden(false);
        m_indicator->startAnimating();
    } else {
        m_indicator->stopAnimating();
        m_indicator->setHidden(true);
    }
}
