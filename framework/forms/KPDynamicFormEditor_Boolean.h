#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
namespace Orvex {
class Switch;
}

// A switch row ("booleanEditor"): a change records a boolean number and ends editing in the table.
class KPDynamicFormEditor_Boolean final : public KPDynamicFormEditor_Base {
    ORVEX_OBJECT(KPDynamicFormEditor_Boolean, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_Boolean();
    ~KPDynamicFormEditor_Boolean() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override;
    Orvex::Switch& toggle() { return *m_switch; }

protected:
    void layoutSubviews() override;

private:
    void switchChanged();

    Orvex::RefPtr<Orvex::Switch> m_switch;
};
