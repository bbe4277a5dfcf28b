#pragma once

#include "forms/KPDynamicFormEditor_Base.h"

// A chooser row ("choiceListEditor", choice type 2): the title and the chosen item's name. Choosing needs
// the chooser screen, which this build lacks.
class KPDynamicFormEditor_ChoiceList final : public KPDynamicFormEditor_Base {
    ORVEX_OBJECT(KPDynamicFormEditor_ChoiceList, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_ChoiceList();
    ~KPDynamicFormEditor_ChoiceList() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::Label> m_choiceLabel;
};
