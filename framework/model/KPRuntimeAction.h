#pragma once

#include "model/KPAction.h"

// A temporary action made to run one workflow of an action as its main workflow. The engine runs it as
// it is, without copying it first.
class KPRuntimeAction final : public KPAction {
    ORVEX_OBJECT(KPRuntimeAction, KPAction)
public:
    KPRuntimeAction() = default;

    // The same uid, name, icon, slot, context and description, with a copy of the runtime workflow.
    Orvex::RefPtr<Orvex::Object> clone() const override;
};
