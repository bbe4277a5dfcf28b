#pragma once

#include "viewers/KPNamedValueEditorRelay.h"

// How Set Variables edits its statements in its form: the list's named values are variables ("output"
// when unnamed) edited in a named-value editor titled "Variable", whose names take the variables bar and
// whose values take macro text (switchable), unchecked; the editor's own delegate still hears the end.
class KPInitVariablesEditing final : public KPNamedValueEditorRelay {
    ORVEX_OBJECT(KPInitVariablesEditing, KPNamedValueEditorRelay)
public:
    explicit KPInitVariablesEditing(KPTask&);

    void listEditorWillStart(KPListEditor&) override;
    std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) override;

protected:
    void prepareEditor(KPNamedValueEditor&, KPDataDescriptor&) override;
};
