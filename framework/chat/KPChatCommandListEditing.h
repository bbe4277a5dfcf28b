#pragma once

#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include "viewers/KPListEditorDelegate.h"
#include "viewers/KPNamedValueEditorDelegate.h"

class KPTask;

// How the chat task's command list is edited in its form: each entry in a named-value editor tagged
// "commandList", titled "Command" and "Instructions / Prompt", typed "Command", with no variables and no
// variable keyboard for either text. The editor's own delegate still hears the end.
class KPChatCommandListEditing final : public Orvex::Object
    , public KPListEditorDelegate
    , public KPNamedValueEditorDelegate {
    ORVEX_OBJECT(KPChatCommandListEditing, Orvex::Object)
public:
    explicit KPChatCommandListEditing(KPTask&);

    void listEditorFinished(KPListEditor&, bool) override { }
    void listEditorWillStart(KPListEditor&) override;
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;

    void namedValueEditorFinished(KPNamedValueEditor&, bool saved) override;
    std::vector<Orvex::String> namedValueEditorListVariables(KPNamedValueEditor&, Orvex::View&) override { return {}; }
    std::optional<int64_t> namedValueEditorKeyboardTypeForName(KPNamedValueEditor&) override { return 0; }
    std::optional<int64_t> namedValueEditorKeyboardTypeForValue(KPNamedValueEditor&) override { return 0; }

private:
    Orvex::WeakPtr<KPTask> m_task;
    KPNamedValueEditorDelegate* m_editorDelegate { nullptr };
    Orvex::RefPtr<Orvex::Object> m_editorDelegateKeeper;
};
