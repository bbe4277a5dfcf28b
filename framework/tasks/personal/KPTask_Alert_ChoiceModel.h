#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"

// The alert offsets of Add Reminder and Add Event, by their texts.
class KPTask_Alert_ChoiceModel final : public KPPropertyEditor_ChoiceModel {
    ORVEX_OBJECT(KPTask_Alert_ChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    KPTask_Alert_ChoiceModel() = default;

    uint32_t choiceCount() const override;
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    int32_t choiceIndexForValue(const Orvex::Value&) const override;
};
