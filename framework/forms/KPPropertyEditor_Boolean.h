#pragma once

#include "forms/KPPropertyEditor.h"

// A switch. With invertValue the switch shows, and writes, the negation of the stored flag.
class KPPropertyEditor_Boolean final : public KPPropertyEditor {
    ORVEX_OBJECT(KPPropertyEditor_Boolean, KPPropertyEditor)
public:
    explicit KPPropertyEditor_Boolean(bool invertValue = false);

    static Orvex::RefPtr<KPPropertyEditor_Boolean> booleanWithInvertValue(bool invertValue);

    bool invertValue() const { return m_invertValue; }
    void setInvertValue(bool value) { m_invertValue = value; }

    void setPropertyValue(KPPropertyDescriptor&, const Orvex::Value& object, const Orvex::Value& value) override;
    Orvex::Value propertyValue(KPPropertyDescriptor&, const Orvex::Value& object) override;

private:
    bool m_invertValue;
};
