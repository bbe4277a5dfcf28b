#pragma once

#include "forms/KPDynamicFormEditor_Text.h"

// A variable-name row ("variableEditor"): a text row whose button copies the name into the paired
// variable property, shown only while the form holds that property and does not hide it.
class KPDynamicFormEditor_Variable final : public KPDynamicFormEditor_Text {
    ORVEX_OBJECT(KPDynamicFormEditor_Variable, KPDynamicFormEditor_Text)
public:
    KPDynamicFormEditor_Variable();

    // The default pair of a variable property: the output for the input, the input for any other name.
    static Orvex::String oppositeVariable(const Orvex::String& name);

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;

protected:
    void buttonTapped() override;
};
