/*
 * Wraps one tile view as a reusable collection cell for the tile grid. The view holds the icon,
 * caption, marks and highlight colour, and the cell forwards each request to it. Preparing a slot
 * fills the view first and then chooses its highlight, layout stretches it over the cell's bounds,
 * and reuse resets it.
 */
#include "launcher/KPActionCellV2.h"

#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPActionsViewContext.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionCellV2)

KPActionCellV2::KPActionCellV2()
    : m_actionCellView(make<KPActionCellViewV2>())
{
    // Clipping keeps anything the tile draws past its edges from showing over neighbouring cells.
    setClipsToBounds(true);
    setReuseIdentifier(actionCellIdentifier);
    addSubview(m_actionCellView);
}

KPActionCellV2::~KPActionCellV2() = default;

KPActionIconView& KPActionCellV2::icon()
{
    return m_actionCellView->icon();
}

Label& KPActionCellV2::caption()
{
    return m_actionCellView->caption();
}

KPCustomIcon& KPActionCellV2::closeButton()
{
    return m_actionCellView->closeButton();
}

KPCustomIcon& KPActionCellV2::shareButton()
{
    return m_actionCellView->shareButton();
}

Rect KPActionCellV2::iconsFrame() const
{
    return m_actionCellView->iconsFrame();
}

const RefPtr<Color>& KPActionCellV2::highlightColor() const
{
    return m_actionCellView->highlightColor();
}

void KPActionCellV2::setHighlightColor(const RefPtr<Color>& color)
{
    m_actionCellView->setHighlightColor(color);
}

void KPActionCellV2::prepareForActionsView(const KPActionsViewContext& grid, const RefPtr<KPActionBase>& action, bool dragging, bool highlighted)
{
    m_actionCellView->prepareForActionsView(grid, action, dragging);
    m_actionCellView->setHighlighted(highlighted);
    // The cast fails for a folder and for a null entry alike, so the uid is read from a real
    // action and both other cases share the grid's text colour.
    if (auto* stored = dynamic_cast<KPAction*>(action.get()))
        setHighlightColor(grid.isNewAction(stored->uid()) ? SystemColors::blue() : SystemColors::red());
    else
        setHighlightColor(grid.textColor());
}

void KPActionCellV2::prepareForReuse()
{
    m_actionCellView->reset();
}

void KPActionCellV2::setHighlighted(bool highlighted)
{
    KPActionCellBase::setHighlighted(highlighted);
    // The pressed look is passed on just when there is an icon to press; the base class has
    // already recorded the touch.
    if (m_actionCellView->icon().actionIcon())
        m_actionCellView->setPressed(highlighted);
}

void KPActionCellV2::layoutSubviews()
{
    KPActionCellBase::layoutSubviews();
    m_actionCellView->setFrame(bounds());
}
