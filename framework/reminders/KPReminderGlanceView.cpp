/*
 * Shows one glance as a launcher tile centred in a transparent view. Setting a glance refills the
 * tile, and setting null hides it. The action's icon size goes to the tile and also decides the
 * intrinsic size, which layout uses for the tile's frame whatever the bounds are.
 */
#include "reminders/KPReminderGlanceView.h"

#include "glance/KPGlance.h"
#include "launcher/KPActionCellViewV2.h"
#include "model/KPAction.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include "ui/SystemColors.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderGlanceView)

KPReminderGlanceView::KPReminderGlanceView()
    : m_tileView(make<KPActionCellViewV2>())
{
    setOpaque(false);
    setBackgroundColor(nullptr);
    addSubview(m_tileView);
}

KPReminderGlanceView::~KPReminderGlanceView() = default;

void KPReminderGlanceView::setGlance(RefPtr<KPGlance> glance)
{
    m_glance = std::move(glance);
    m_tileView->setHidden(!m_glance);
    if (m_glance)
        updateGlanceView();
}

Size KPReminderGlanceView::sizeThatFits(Size) const
{
    return intrinsicContentSize();
}

// Scales one cell, 110 by 110 on iPad, by the action's icon size: wide gives 220 by 110, and a
// custom 3 columns by 2 rows gives 330 by 220. No action counts as small, one cell.
Size KPReminderGlanceView::intrinsicContentSize() const
{
    Size cell { 110, 110 };
    if (DeviceProfile::current().idiom != UserInterfaceIdiom::Pad) {
        auto support = KPOrvexSupport::orvexSupport();
        cell = support ? support->actionIconSize(false) : Size {};
    }
    RefPtr<KPAction> action = m_glance ? m_glance->action() : nullptr;
    switch (action ? action->actionIconSize() : int64_t(KPActionCellViewV2::Small)) {
    case KPActionCellViewV2::Big:
        return { cell.width * 2, cell.height * 2 };
    case KPActionCellViewV2::Wide:
        return { cell.width * 2, cell.height };
    case KPActionCellViewV2::Custom:
        return { cell.width * action->customActionIconSizeCols(), cell.height * action->customActionIconSizeRows() };
    default:
        return cell;
    }
}

void KPReminderGlanceView::layoutSubviews()
{
    Size size = intrinsicContentSize();
    Rect area = bounds();
    // Bounds 300 wide place a 220 wide tile at 40; a tile larger than the bounds overhangs both
    // sides equally.
    m_tileView->setFrame({ { area.origin.x + (area.size.width - size.width) / 2, area.origin.y + (area.size.height - size.height) / 2 }, size });
}

// Needs a glance, which setGlance checks.
void KPReminderGlanceView::updateGlanceView()
{
    m_tileView->reset();
    RefPtr<Color> textColor = SystemColors::label(Appearance::currentInterfaceStyle());
    // Code 0 keeps the label colour; otherwise the text colour is derived from the background.
    if (int32_t code = m_glance->backgroundColor()) {
        if (auto background = KPGlanceObject::color(code))
            textColor = UIColorExtended::textColor(background.get());
    }
    RefPtr<KPAction> action = m_glance->action();
    KPActionCellViewV2::Preparation preparation;
    preparation.action = action;
    preparation.glance = m_glance;
    preparation.textColor = textColor;
    preparation.actionIconSize = action ? action->actionIconSize() : int64_t(KPActionCellViewV2::Small);
    preparation.actionDecorationStyle = KPSettings::getInstance().actionDecorationStyle();
    m_tileView->prepareForAction(preparation);
    // A new action may change the tile's size.
    setNeedsLayout();
}
