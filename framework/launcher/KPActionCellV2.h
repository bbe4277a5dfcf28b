#pragma once

#include "launcher/KPActionCellBase.h"

class KPActionCellViewV2;

// The tile grid's cell: one tile view that fills it.
class KPActionCellV2 final : public KPActionCellBase {
    ORVEX_OBJECT(KPActionCellV2, KPActionCellBase)
public:
    KPActionCellV2();
    ~KPActionCellV2() override;

    KPActionCellViewV2& actionCellView() const { return *m_actionCellView; }

    KPActionIconView& icon() override;
    Orvex::Label& caption() override;
    KPCustomIcon& closeButton() override;
    KPCustomIcon& shareButton() override;
    Orvex::Rect iconsFrame() const override;
    const Orvex::RefPtr<Orvex::Color>& highlightColor() const;
    void setHighlightColor(const Orvex::RefPtr<Orvex::Color>&);

    // Prepares the tile, highlighted in blue for a new action and red for another (the grid's text
    // colour for a folder or an empty slot).
    void prepareForActionsView(const KPActionsViewContext&, const Orvex::RefPtr<KPActionBase>&, bool dragging, bool highlighted) override;
    void prepareForReuse() override;
    // The touch highlight presses a tile that shows an icon.
    void setHighlighted(bool) override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPActionCellViewV2> m_actionCellView;
};
