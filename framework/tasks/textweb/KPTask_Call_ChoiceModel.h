/*
 * Declares a stateless list of choices in which row number and stored value are the same, so row
 * order must follow the kind numbers of KPTask_Call.
 */
#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"

// The kinds of call by their app names.
class KPTask_Call_ChoiceModel final : public KPPropertyEditor_ChoiceModel {
    ORVEX_OBJECT(KPTask_Call_ChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    KPTask_Call_ChoiceModel() = default;

    uint32_t choiceCount() const override;
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    int32_t choiceIndexForValue(const Orvex::Value&) const override;
};
