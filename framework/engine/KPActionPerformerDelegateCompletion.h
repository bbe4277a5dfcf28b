#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "runtime/Object.h"
#include <functional>

// A performer delegate that only wants to know that a run ended: its callback gets the result code on
// the main loop.
class KPActionPerformerDelegateCompletion final : public Orvex::Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPActionPerformerDelegateCompletion, Orvex::Object)
public:
    using Completion = std::function<void(int64_t result)>;

    KPActionPerformerDelegateCompletion() = default;
    static Orvex::RefPtr<KPActionPerformerDelegateCompletion> completion(Completion);

    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    void performEnded(KPRuntimeActionContext*, int64_t result) override;

private:
    Completion m_completion;
};
