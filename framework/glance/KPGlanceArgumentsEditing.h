#pragma once

#include "viewers/KPNamedValueEditorRelay.h"

// How a glance group edits the arguments of its tap workflow in its form: each is a named value edited
// in a named-value editor whose name is titled "Argument" and may not be empty.
class KPGlanceArgumentsEditing final : public KPNamedValueEditorRelay {
    ORVEX_OBJECT(KPGlanceArgumentsEditing, KPNamedValueEditorRelay)
public:
    explicit KPGlanceArgumentsEditing(KPTask&);

    Orvex::String namedValueEditorCheckName(KPNamedValueEditor&, const Orvex::String&) override;
    std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) override;

protected:
    void prepareEditor(KPNamedValueEditor&, KPDataDescriptor&) override;
};
