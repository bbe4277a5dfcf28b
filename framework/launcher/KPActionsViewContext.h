#pragma once

#include "runtime/Color.h"
#include "runtime/Object.h"

class KPActionBase;
class KPActionIcon;

// What a launcher grid tells the tiles it prepares (`prepareForActionsView`): its look, its edit state,
// the action being dragged and the last tap. The grid views adopt it; a tile finds the grid it lies in
// among its superviews.
class KPActionsViewContext {
public:
    virtual ~KPActionsViewContext() = default;

    virtual bool showRoundButtons() const = 0;
    virtual Orvex::RefPtr<Orvex::Color> textColor() const = 0;
    virtual Orvex::RefPtr<KPActionBase> draggedAction() const = 0;
    // New actions show a blue dot before their name.
    virtual bool isNewAction(const Orvex::String& uid) const = 0;
    virtual bool editingMode() const = 0;
    // The icon of empty slots in edit mode.
    virtual Orvex::RefPtr<KPActionIcon> plusActionIcon() const = 0;
    virtual Orvex::RefPtr<Orvex::Color> cellBackgroundColor() const = 0;
    virtual int64_t actionDecorationStyle() const = 0;
    // Where the last touch went down, in the grid's coordinates.
    virtual Orvex::Point tapPoint() const = 0;
};
