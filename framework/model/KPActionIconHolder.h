#pragma once

#include "core/RefPtr.h"

class KPActionIcon;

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
