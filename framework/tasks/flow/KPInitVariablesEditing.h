#pragma once

#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include "viewers/KPListEditorDelegate.h"
#include "viewers/KPNamedValueEditorDelegate.h"

class KPTask;

// How Set Variables edits its statements in its form: the list's named values are variables ("output"
// when unnamed) edited in a named-value editor titled "Variable", whose names take the variables bar and
// whose values take macro text (switchable), unchecked; the editor's own delegate still hears the end.
// The task is held weakly: the form that holds this object belongs to the task.
class KPInitVariablesEditing final : public Orvex::Object
    , public KPListEditorDelegate
    , public KPNamedValueEditorDelegate {
    ORVEX_OBJECT(KPInitVariablesEditing, Orvex::Object)
public:
    explicit KPInitVariablesEditing(KPTask&);

    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorWillStart(KPListEditor&) override;
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;

    void namedValueEditorFinished(KPNamedValueEditor&, bool saved) override;
    std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) override;
    std::optional<int64_t> namedValueEditorKeyboardTypeForName(KPNamedValueEditor&) override { return 1; }
    std::optional<int64_t> namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&) override { return 2; }
    bool namedValueEditorAllowSwitchKeyboardTypeForValue(KPNamedValueEditor&) override { return true; }

private:
    Orvex::WeakPtr<KPTask> m_task;
    KPNamedValueEditorDelegate* m_editorDelegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_editorDelegateKeeper;
};
