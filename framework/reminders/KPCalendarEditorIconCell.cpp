/*
 * Shows one icon of a grid over two stacked backgrounds, where selection only shows or hides the
 * rear one. The views are built once in the constructor, and the icon view itself holds the
 * current icon, so there is no second copy to keep in step. Colours are taken from the appearance
 * in use when they are set, so updateColors has to run again after the appearance changes.
 */
#include "reminders/KPCalendarEditorIconCell.h"

#include "launcher/KPActionIconView.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarEditorIconCell)

KPCalendarEditorIconCell::KPCalendarEditorIconCell()
{
    m_selectedBackground = make<View>();
    m_selectedBackground->setOpaque(false);
    m_selectedBackground->setCornerRadius(11.6);
    m_selectedBackground->setBorderWidth(1);
    m_selectedBackground->setClipsToBounds(true);
    m_selectedBackground->setHidden(true);
    m_background = make<View>();
    m_background->setCornerRadius(10.7);
    m_background->setClipsToBounds(true);
    m_iconView = make<KPActionIconView>();
    contentView().addSubview(m_selectedBackground);
    contentView().addSubview(m_background);
    contentView().addSubview(m_iconView);
    // Runs last because it reaches into all three views. No icon is set yet, so only the
    // backgrounds are coloured here.
    updateColors();
}

KPCalendarEditorIconCell::~KPCalendarEditorIconCell() = default;

RefPtr<KPActionIcon> KPCalendarEditorIconCell::actionIcon() const
{
    return m_iconView->actionIcon();
}

void KPCalendarEditorIconCell::setActionIcon(RefPtr<KPActionIcon> icon)
{
    bool glyph = icon && icon->type() == KPActionIconTypeGlyph;
    m_iconView->setImageScale(glyph ? 1.36 : 1);
    m_iconView->setDefaultForegroundColor(SystemColors::label(Appearance::currentInterfaceStyle()));
    m_iconView->setActionIcon(std::move(icon));
}

void KPCalendarEditorIconCell::setSelected(bool selected)
{
    CollectionViewCell::setSelected(selected);
    m_selectedBackground->setHidden(!selected);
}

void KPCalendarEditorIconCell::updateColors()
{
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    m_selectedBackground->setBorderColor(SystemColors::secondaryLabel(style));
    m_background->setBackgroundColor(SystemColors::secondarySystemBackground(style));
    // The icon is set again because setActionIcon is where the label colour of the new appearance
    // is read.
    if (RefPtr<KPActionIcon> icon = m_iconView->actionIcon())
        setActionIcon(icon);
}

void KPCalendarEditorIconCell::layoutSubviews()
{
    CollectionViewCell::layoutSubviews();
    Rect box = contentView().bounds();
    m_selectedBackground->setFrame(box);
    // Inset by 3 points on each side, so the border of the view behind stays visible around it.
    m_background->setFrame({ { box.origin.x + 3, box.origin.y + 3 }, { box.size.width - 6, box.size.height - 6 } });
    m_iconView->setFrame({ { box.origin.x + (box.size.width - 44) / 2, box.origin.y + (box.size.height - 44) / 2 }, { 44, 44 } });
}
