#pragma once

#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include "viewers/KPListEditorDelegate.h"
#include "viewers/KPNamedValueEditorDelegate.h"

class KPTask;

// How a task's form edits a list of named values: the named-value editor that the list editor opens is
// taken over (the kind sets its titles and checks), its name takes the variables bar and its value
// macro text (switchable), and the editor's own delegate still hears the end. The task is held weakly:
// the form that holds this object belongs to the task.
class KPNamedValueEditorRelay : public Orvex::Object
    , public KPListEditorDelegate
    , public KPNamedValueEditorDelegate {
    ORVEX_OBJECT(KPNamedValueEditorRelay, Orvex::Object)
public:
    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;

    void namedValueEditorFinished(KPNamedValueEditor&, bool saved) override;
    std::optional<int64_t> namedValueEditorKeyboardTypeForName(KPNamedValueEditor&) override { return 1; }
    std::optional<int64_t> namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&) override { return 2; }
    bool namedValueEditorAllowSwitchKeyboardTypeForValue(KPNamedValueEditor&) override { return true; }

protected:
    explicit KPNamedValueEditorRelay(KPTask&);
    Orvex::RefPtr<KPTask> task() const { return m_task.strongRef(); }
    // Titles and the like of the editor about to open for a value of the list.
    virtual void prepareEditor(KPNamedValueEditor&, KPDataDescriptor&) = 0;

private:
    Orvex::WeakPtr<KPTask> m_task;
    KPNamedValueEditorDelegate* m_editorDelegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_editorDelegateKeeper;
};
