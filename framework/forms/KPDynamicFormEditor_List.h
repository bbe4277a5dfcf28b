#pragma once

#include "forms/KPDynamicFormEditor_Base.h"

// A list row ("listEditor"): the title and the number of elements of the list. Editing the list needs
// the list editor screen, which this build lacks.
class KPDynamicFormEditor_List final : public KPDynamicFormEditor_Base {
    ORVEX_OBJECT(KPDynamicFormEditor_List, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_List();
    ~KPDynamicFormEditor_List() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::Label> m_countLabel;
};
