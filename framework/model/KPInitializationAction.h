#pragma once

#include "model/KPAction.h"

// A temporary action made to run one installation workflow (or one of its tasks) of an action. The
// engine runs its installation workflow, and runs it as it is, without copying it first.
class KPInitializationAction final : public KPAction {
    ORVEX_OBJECT(KPInitializationAction, KPAction)
public:
    KPInitializationAction() = default;

    // The same uid, name, icon, slot, context and description, with copies of the workflows.
    Orvex::RefPtr<Orvex::Object> clone() const override;
};
