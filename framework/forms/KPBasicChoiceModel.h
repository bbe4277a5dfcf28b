#pragma once

#include "forms/KPPropertyEditor_ChoiceModel.h"

namespace Orvex {
class Array;
}

// A model over two parallel lists fixed at construction: the values and their names. There are as many
// choices as values; a value without a name has a nil name.
class KPBasicChoiceModel : public KPPropertyEditor_ChoiceModel {
    ORVEX_OBJECT(KPBasicChoiceModel, KPPropertyEditor_ChoiceModel)
public:
    KPBasicChoiceModel();
    KPBasicChoiceModel(Orvex::RefPtr<Orvex::Array> values, Orvex::RefPtr<Orvex::Array> names);
    ~KPBasicChoiceModel() override;

    static Orvex::RefPtr<KPBasicChoiceModel> modelWithValues(Orvex::RefPtr<Orvex::Array> values, Orvex::RefPtr<Orvex::Array> names);

    const Orvex::RefPtr<Orvex::Array>& values() const { return m_values; }
    const Orvex::RefPtr<Orvex::Array>& names() const { return m_names; }

    uint32_t choiceCount() const override;
    Orvex::String choiceNameAtIndex(int32_t index) const override;
    Orvex::Value choiceValueAtIndex(int32_t index) const override;
    int32_t choiceIndexForValue(const Orvex::Value&) const override;

private:
    Orvex::RefPtr<Orvex::Array> m_values;
    Orvex::RefPtr<Orvex::Array> m_names;
};
