#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"
#include <span>

// The 35 data types a list can hold (every data-type number but 23), in the order the list editors offer
// them, each named by its display name.
class KPDataType_ChoiceModel final : public KPPropertyEditor_ChoiceModel {
    ORVEX_OBJECT(KPDataType_ChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    KPDataType_ChoiceModel() = default;

    static std::span<const int32_t> values();

    uint32_t choiceCount() const override { return static_cast<uint32_t>(values().size()); }
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    int32_t choiceIndexForValue(const Orvex::Value&) const override;
};
