#pragma once

#include "core/RefPtr.h"

class KPActionIcon;

// The size of an action icon in points, the radius of its rounded corners at that size, and how much
// lighter the top of a glyph's gradient is than its colour.
inline constexpr double ACTION_ICON_DEFAULT_SIZE = 60;
inline constexpr double ACTION_ICON_RADIUS = 14;
inline constexpr double ACTION_ICON_GRADIENT_RATIO = 1.7;

// What carries an action icon: actions and folders, catalogue groups, choices and the icon editors.
class KPActionIconHolder {
public:
    static constexpr const char* protocolName = "KPActionIconHolder";

    virtual ~KPActionIconHolder() = default;
    virtual Orvex::RefPtr<KPActionIcon> actionIcon() const = 0;
    virtual void setActionIcon(Orvex::RefPtr<KPActionIcon>) = 0;
    // Whether the holder may carry a contact-photo icon.
    virtual bool supportsContactIcon() const { return false; }
};
