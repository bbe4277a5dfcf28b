#pragma once

#include "core/RefPtr.h"
#include <cstdint>

class KPAction;
class KPActionIcon;

// The host application's action editor, as the tasks that change their own action reach it: through the
// run variable "$actionEditor" (set when the editor runs the action) or a view controller above the run's
// screen. No class of this framework adopts it. Main thread.
class KPActionEditorContext {
public:
    static constexpr const char* protocolName = "KPActionEditorContext";
    virtual ~KPActionEditorContext() = default;

    // The edited copy of the action.
    virtual Orvex::RefPtr<KPAction> action() const = 0;
    virtual void updateActionIcon(const Orvex::RefPtr<KPActionIcon>&) = 0;
    virtual void changeActionIconSize(int64_t size) = 0;
    virtual void changeBackgroundWorkflowEnabled(bool enabled) = 0;
};

inline constexpr const char* VAR_ACTION_EDITOR = "$actionEditor";
