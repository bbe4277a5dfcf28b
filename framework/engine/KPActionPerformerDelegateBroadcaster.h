#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "runtime/Object.h"
#include <vector>

// One performer delegate that passes the start and end callbacks of a run and of its tasks on to each
// of a fixed list of delegates, in order.
class KPActionPerformerDelegateBroadcaster final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPActionPerformerDelegateBroadcaster, Orvex::Object)
public:
    KPActionPerformerDelegateBroadcaster() = default;
    // Objects that do not adopt the delegate interface are left out.
    static Orvex::RefPtr<KPActionPerformerDelegateBroadcaster> broadcasterWithDelegates(
        const std::vector<Orvex::RefPtr<Orvex::Object>>& delegates);

    const std::vector<Orvex::RefPtr<Orvex::Object>>& delegates() const { return m_delegates; }

    void performStarted(KPRuntimeActionContext*) override;
    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    void performStartedForTask(KPRuntimeActionContext*, KPTask*) override;
    void performEndedForTask(KPRuntimeActionContext*, KPTask*, int64_t result) override;

private:
    std::vector<Orvex::RefPtr<Orvex::Object>> m_delegates;
    // The interface of each, found once: the task callbacks come twice a step.
    std::vector<KPActionPerformerDelegate*> m_callbacks;
};
