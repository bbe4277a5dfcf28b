#pragma once

#include "runtime/Color.h"

namespace Orvex {
class View;
}
class KPRadialMenu;

// What a radial menu tells its owner (not owned by the menu).
class KPRadialMenuDelegate {
public:
    virtual ~KPRadialMenuDelegate() = default;
    // A view was tapped; the point is in the view's own coordinates.
    virtual void radialMenuViewTapped(KPRadialMenu&, Orvex::View&, Orvex::Point) = 0;
    // A view was pressed long; the point is in the menu's coordinates.
    virtual void radialMenuViewLongPress(KPRadialMenu&, Orvex::View&, Orvex::Point) = 0;
    virtual void radialMenuHighlightView(KPRadialMenu&, Orvex::View&, bool highlight) = 0;
    virtual void radialMenuExpanded(KPRadialMenu&, bool expanded) = 0;
};
