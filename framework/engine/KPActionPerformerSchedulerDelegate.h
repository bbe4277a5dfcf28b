#pragma once

#include "core/RefPtr.h"
#include "runtime/Dictionary.h"
#include "runtime/String.h"

class KPAction;
class KPActionPerformerScheduler;

// Outside parties of the background scheduler (the reminders source): they veto runs, supply actions the
// store does not hold and add arguments. Called on the scheduler's thread.
class KPActionPerformerSchedulerDelegate {
public:
    static constexpr const char* protocolName = "KPActionPerformerSchedulerDelegate";
    virtual ~KPActionPerformerSchedulerDelegate() = default;

    // NO keeps the action from running.
    virtual bool shouldPerformAction(KPActionPerformerScheduler&, KPAction&) = 0;
    virtual Orvex::RefPtr<KPAction> actionByUID(KPActionPerformerScheduler&, const Orvex::String&);
    virtual Orvex::RefPtr<Orvex::Dictionary> argumentsForAction(KPActionPerformerScheduler&, KPAction&) { return nullptr; }
};
