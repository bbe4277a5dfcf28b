#pragma once

#include "forms/KPPropertyEditor.h"

// A whole-number field: what is written is the integer the value's text stands for exactly ("42", "-7"),
// or nil for any other text ("4.5", " 42", letters).
class KPPropertyEditor_Integer final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_Integer, KPPropertyEditor)
public:
    KPPropertyEditor_Integer() = default;

    void setPropertyValue(KPPropertyDescriptor&, const Orvex::Value& object, const Orvex::Value& value) override;
};
