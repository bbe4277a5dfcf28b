#pragma once

#include "launcher/KPActionCellBase.h"
#include "runtime/Color.h"

class KPActionCellView;

// The classic grid's cell: one `KPActionCellView` that fills it.
class KPActionCell final : public KPActionCellBase {
    ORVEX_OBJECT(KPActionCell, KPActionCellBase)
public:
    KPActionCell();
    ~KPActionCell() override;

    KPActionCellView& actionCellView() const { return *m_actionCellView; }
    const Orvex::RefPtr<Orvex::Color>& highlightColor() const;
    void setHighlightColor(const Orvex::RefPtr<Orvex::Color>&);

    KPActionIconView& icon() override;
    Orvex::Label& caption() override;
    KPCustomIcon& closeButton() override;
    KPCustomIcon& shareButton() override;
    Orvex::Rect iconsFrame() const override;
    // Highlighted in blue for an action, in the grid's text colour for a folder or an empty slot.
    void prepareForActionsView(const KPActionsViewContext&, const Orvex::RefPtr<KPActionBase>&, bool dragging, bool highlighted) override;
    void prepareForReuse() override;
    // The touch darkens the icon, when the slot shows one.
    void setHighlighted(bool) override;

    // Where the icon of a titled cell of that size lies (the rectangle's origin is not used).
    static Orvex::Rect actionCellViewFrame(Orvex::Rect);

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPActionCellView> m_actionCellView;
};
