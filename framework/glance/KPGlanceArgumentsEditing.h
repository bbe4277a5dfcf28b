#pragma once

#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include "viewers/KPListEditorDelegate.h"
#include "viewers/KPNamedValueEditorDelegate.h"

class KPTask;

// How a glance group edits the arguments of its tap workflow in its form: each is a named value edited
// in a named-value editor titled "Argument", whose name may not be empty, whose name takes the variables
// bar and whose value takes macro text (switchable); the editor's own delegate still hears the end.
// The task is held weakly: the form that holds this object belongs to the task.
class KPGlanceArgumentsEditing final : public Orvex::Object
    , public KPListEditorDelegate
    , public KPNamedValueEditorDelegate {
    ORVEX_OBJECT(KPGlanceArgumentsEditing, Orvex::Object)
public:
    explicit KPGlanceArgumentsEditing(KPTask&);

    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;

    void namedValueEditorFinished(KPNamedValueEditor&, bool saved) override;
    Orvex::String namedValueEditorCheckName(KPNamedValueEditor&, const Orvex::String&) override;
    std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) override;
    std::optional<int64_t> namedValueEditorKeyboardTypeForName(KPNamedValueEditor&) override { return 1; }
    std::optional<int64_t> namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&) override { return 2; }
    bool namedValueEditorAllowSwitchKeyboardTypeForValue(KPNamedValueEditor&) override { return true; }

private:
    Orvex::WeakPtr<KPTask> m_task;
    KPNamedValueEditorDelegate* m_editorDelegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_editorDelegateKeeper;
};
