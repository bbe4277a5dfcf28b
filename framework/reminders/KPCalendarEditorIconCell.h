#pragma once

#include "ui/CollectionViewCell.h"

class KPActionIcon;
class KPActionIconView;

// An icon of the list editor's grid: the icon (44 by 44 points, centred) on a rounded background, with
// a rounded, bordered selected background. Glyph icons are drawn a little larger in the label colour.
class KPCalendarEditorIconCell final : public Orvex::CollectionViewCell {
    ORVEX_OBJECT(KPCalendarEditorIconCell, Orvex::CollectionViewCell)
public:
    KPCalendarEditorIconCell();
    ~KPCalendarEditorIconCell() override;

    Orvex::RefPtr<KPActionIcon> actionIcon() const;
    void setActionIcon(Orvex::RefPtr<KPActionIcon>);
    KPActionIconView& iconView() const { return *m_iconView; }
    void setSelected(bool) override;
    // The colours of the appearance in use.
    void updateColors();

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPActionIconView> m_iconView;
    Orvex::RefPtr<Orvex::View> m_background;
    Orvex::RefPtr<Orvex::View> m_selectedBackground;
};
