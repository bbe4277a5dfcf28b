#pragma once

#include "viewers/KPValueEditorScreens.h"

// The editors the presenters open, shown: the list editor pushed or presented as asked, and the group,
// choice and named-value editors pushed on the parent's navigation (presented in a navigation of their
// own without one), each reporting back to the presenter that opened it.
class KPEditorScreens final : public KPValueEditorScreens {
    ORVEX_OBJECT(KPEditorScreens, KPValueEditorScreens)
public:
    KPEditorScreens() = default;

    void editList(const KPListEditorRequest&) override;
    void editGroup(KPDataDescriptor& presenter, KPGroup&, bool readOnly, Orvex::ViewController* parent) override;
    void editChoice(KPDataDescriptor& presenter, KPChoice&, int64_t choiceIndex, Orvex::ViewController* parent) override;
    void editNamedValue(KPDataDescriptor& presenter, KPNamedValue*, const Orvex::String& title, Orvex::ViewController* parent) override;
};
