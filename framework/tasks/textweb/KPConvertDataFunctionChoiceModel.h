#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"

// Convert Date's functions in the order of their numbers: the choice at index i is function i under its
// name, so a stored number is its own index.
class KPConvertDataFunctionChoiceModel final : public KPPropertyEditor_ChoiceModel {
    ORVEX_OBJECT(KPConvertDataFunctionChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    uint32_t choiceCount() const override;
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    int32_t choiceIndexForValue(const Orvex::Value&) const override;
};
