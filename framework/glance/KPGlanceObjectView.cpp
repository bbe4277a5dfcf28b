/*
 * Paints the background of a glance leaf and keeps an optional outline around its content.
 * Subclasses supply contentInset, and one that overrides layoutSubviews must call the base
 * version, which gives the outline its frame.
 */
#include "glance/KPGlanceObjectView.h"

#include "glance/KPGlanceBorderView.h"
#include "glance/KPGlanceLayout.h"
#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceObjectView)

KPGlanceObjectView::KPGlanceObjectView()
{
    // Without a background, or with round corners, parts of the view stay unpainted, so it must
    // not count as opaque.
    setOpaque(false);
}

KPGlanceObjectView::~KPGlanceObjectView() = default;

void KPGlanceObjectView::setBackground(RefPtr<Color> color)
{
    m_background = std::move(color);
    setNeedsDisplay();
}

void KPGlanceObjectView::setShowBorder(bool show)
{
    if (show == showBorder())
        return;
    if (m_borderView) {
        m_borderView->removeFromSuperview();
        m_borderView = nullptr;
    }
    if (show) {
        m_borderView = make<KPGlanceBorderView>();
        addSubview(m_borderView);
        // The new outline gets its frame only when layoutSubviews runs.
        setNeedsLayout();
    }
}

Rect KPGlanceObjectView::contentRect() const
{
    return KPGlanceLayout::insetRect({ {}, bounds().size }, contentInset());
}

void KPGlanceObjectView::layoutSubviews()
{
    if (m_borderView)
        m_borderView->setFrame(contentRect());
}

void KPGlanceObjectView::drawRect(GraphicsContext& context, Rect)
{
    if (!m_background)
        return;
    context.setFillColor(*m_background);
    // The whole frame is filled, whatever rectangle is passed in.
    Rect whole { {}, frame().size };
    if (m_backgroundRoundCorners)
        context.fillRoundedRect(whole, 3);
    else
        context.fillRect(whole);
}
