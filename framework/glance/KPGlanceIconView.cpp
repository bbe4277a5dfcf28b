/*
 * Sizes and places the single icon view of an icon leaf. The side and the inset are computed from
 * the leaf on each call, and both measuring and layout use them, so the space asked for matches
 * the square drawn.
 */
#include "glance/KPGlanceIconView.h"

#include "glance/KPGlanceIcon.h"
#include "glance/KPGlanceLayout.h"
#include "launcher/KPActionIconView.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceIconView)

KPGlanceIconView::KPGlanceIconView()
    : m_iconView(make<KPActionIconView>())
{
    setClipsToBounds(true);
    addSubview(m_iconView);
}

KPGlanceIconView::~KPGlanceIconView() = default;

void KPGlanceIconView::setGlanceIcon(RefPtr<KPGlanceIcon> icon)
{
    m_glanceIcon = std::move(icon);
    // The icon is taken from the leaf here, so replacing the leaf's icon later shows only after
    // another call.
    m_iconView->setActionIcon(m_glanceIcon ? m_glanceIcon->icon() : nullptr);
    setNeedsLayout();
}

// The stored dimension is adjusted for a widget and for a tablet; without a leaf the side is 0.
double KPGlanceIconView::iconDimension() const
{
    if (!m_glanceIcon)
        return 0;
    bool widget = KPOrvexSupport::orvexSupport()->projectType() == KPProjectTypeWidget;
    bool tablet = DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
    return KPGlanceLayout::iconSide(m_glanceIcon->iconDimension(), widget, tablet);
}

double KPGlanceIconView::contentInset() const
{
    return m_glanceIcon ? KPGlanceLayout::length(m_glanceIcon->inset()) : 0;
}

void KPGlanceIconView::layoutSubviews()
{
    Rect content = contentRect();
    double side = iconDimension();
    // Content 40 high with a side of 30 leaves 5 above and below.
    double y = content.origin.y + (content.size.height - side) / 2;
    switch (m_glanceIcon ? m_glanceIcon->align() : 0) {
    case 0:
        m_iconView->setFrame({ { content.origin.x, y }, { side, side } });
        break;
    case 1:
        m_iconView->setFrame({ { content.origin.x + (content.size.width - side) / 2, y }, { side, side } });
        break;
    case 2:
        m_iconView->setFrame({ { content.origin.x + content.size.width - side, y }, { side, side } });
        break;
    // An unknown alignment leaves the icon view's frame unchanged.
    default:
        break;
    }
    KPGlanceObjectView::layoutSubviews();
}

Size KPGlanceIconView::intrinsicContentSize() const
{
    // A side of 30 with an inset of 4, both already converted, asks for 38 by 38.
    double side = iconDimension() + 2 * contentInset();
    return { side, side };
}

Size KPGlanceIconView::sizeThatFits(Size) const
{
    return intrinsicContentSize();
}
