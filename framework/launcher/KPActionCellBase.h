#pragma once

#include "ui/CollectionViewCell.h"

namespace Orvex {
class Label;
}

class KPActionBase;
class KPActionIconView;
class KPActionsViewContext;
class KPCustomIcon;

// What the launcher grids ask of every cell they show, dequeued under "actionCell": its icon, caption,
// close and share marks, the frame of its icons, and how it is prepared for a slot.
class KPActionCellBase : public Orvex::CollectionViewCell {
    ORVEX_OBJECT(KPActionCellBase, Orvex::CollectionViewCell)
public:
    static constexpr const char* actionCellIdentifier = "actionCell";

    virtual KPActionIconView& icon() = 0;
    virtual Orvex::Label& caption() = 0;
    virtual KPCustomIcon& closeButton() = 0;
    virtual KPCustomIcon& shareButton() = 0;
    virtual Orvex::Rect iconsFrame() const = 0;
    virtual void prepareForActionsView(const KPActionsViewContext&, const Orvex::RefPtr<KPActionBase>&, bool dragging, bool highlighted) = 0;

protected:
    KPActionCellBase() = default;
};
