/*
 * Wraps one classic cell view as a reusable collection cell. The grid prepares the cell for a
 * slot, touches reach the view through setHighlighted, and prepareForReuse empties it for the next
 * slot. The cell keeps no display state of its own: icon, caption, marks and highlight colour are
 * read from and written to the view.
 */
#include "launcher/KPActionCell.h"

#include "launcher/KPActionCellView.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPActionsViewContext.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionCell)

KPActionCell::KPActionCell()
    : m_actionCellView(make<KPActionCellView>())
{
    setReuseIdentifier(actionCellIdentifier);
    // Beside the content view, not in it.
    addSubview(m_actionCellView);
}

KPActionCell::~KPActionCell() = default;

const RefPtr<Color>& KPActionCell::highlightColor() const
{
    return m_actionCellView->highlightColor();
}

void KPActionCell::setHighlightColor(const RefPtr<Color>& color)
{
    m_actionCellView->setHighlightColor(color);
}

KPActionIconView& KPActionCell::icon()
{
    return m_actionCellView->icon();
}

Label& KPActionCell::caption()
{
    return m_actionCellView->caption();
}

KPCustomIcon& KPActionCell::closeButton()
{
    return m_actionCellView->closeButton();
}

KPCustomIcon& KPActionCell::shareButton()
{
    return m_actionCellView->shareButton();
}

Rect KPActionCell::iconsFrame() const
{
    return m_actionCellView->icon().frame();
}

void KPActionCell::prepareForActionsView(const KPActionsViewContext& grid, const RefPtr<KPActionBase>& entry, bool dragging, bool highlighted)
{
    m_actionCellView->prepareForActionsView(grid, entry, dragging);
    // This must follow the prepare call above, which clears the view's highlight flag.
    m_actionCellView->setHighlighted(highlighted);
    setHighlightColor(dynamic_cast<KPAction*>(entry.get()) ? SystemColors::blue() : grid.textColor());
}

void KPActionCell::prepareForReuse()
{
    KPActionCellBase::prepareForReuse();
    m_actionCellView->reset();
}

void KPActionCell::setHighlighted(bool highlighted)
{
    KPActionCellBase::setHighlighted(highlighted);
    // The base class records the touch either way, but a slot without an icon has nothing to
    // darken.
    if (m_actionCellView->icon().actionIcon())
        m_actionCellView->setPressed(highlighted);
}

Rect KPActionCell::actionCellViewFrame(Rect rect)
{
    // Sizes are scaled from an 80-point cell: 80 by 80 gives a 60-point icon at (10, 4), and 100
    // by 120 gives scale 1.25, so 75 points at (12.5, 5).
    double scale = std::min(rect.size.width, rect.size.height) / 80;
    double side = 60 * scale;
    return { { (rect.size.width - side) / 2, 4 * scale }, { side, side } };
}

void KPActionCell::layoutSubviews()
{
    KPActionCellBase::layoutSubviews();
    m_actionCellView->setFrame(bounds());
}
