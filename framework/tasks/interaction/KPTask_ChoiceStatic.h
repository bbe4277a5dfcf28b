#pragma once

#include "tasks/interaction/KPTask_ChoiceV2.h"

// Choice Static: the Choice task edited through its stored items only.
class KPTask_ChoiceStatic final : public KPTask_ChoiceV2 {
    ORVEX_OBJECT(KPTask_ChoiceStatic, KPTask_ChoiceV2)
public:
    KPTask_ChoiceStatic() = default;
};
