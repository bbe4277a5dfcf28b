/*
 * Adapts the editor that a list editor opens for one chat command. It sets the tag and titles,
 * then takes the place of the editor's delegate while that entry is edited. The displaced delegate
 * is held from listEditorEditWillStart until namedValueEditorFinished, which passes the result on
 * to it.
 */
#include "chat/KPChatCommandListEditing.h"

#include "engine/KPTask.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "runtime/ClassBuilder.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatCommandListEditing)

KPChatCommandListEditing::KPChatCommandListEditing(KPTask& task)
    : m_task(&task)
{
}

void KPChatCommandListEditing::listEditorWillStart(KPListEditor& listEditor)
{
    listEditor.setTag("commandList");
    listEditor.setDataTypeName("Command");
}

void KPChatCommandListEditing::listEditorEditWillStart(KPListEditor&, const Value&, ViewController& screen, KPDataDescriptor&)
{
    auto* editor = dynamic_cast<KPNamedValueEditor*>(&screen);
    if (!editor)
        return;
    editor->setTag("commandList");
    editor->setNameTitle("Command");
    editor->setValueTitle("Instructions / Prompt");
    // If this object is already the delegate, the original was saved earlier; saving again would
    // overwrite it, and it would never hear the end.
    if (editor->delegate() != this) {
        m_editorDelegate = editor->delegate();
        m_editorDelegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(m_editorDelegate));
    }
    editor->setDelegate(this);
}

void KPChatCommandListEditing::namedValueEditorFinished(KPNamedValueEditor& editor, bool saved)
{
    KPNamedValueEditorDelegate* original = m_editorDelegate;
    // The fields are emptied before the call, while the local reference keeps the original alive
    // until it returns.
    RefPtr<Object> keeper = std::move(m_editorDelegateKeeper);
    m_editorDelegate = nullptr;
    if (original)
        original->namedValueEditorFinished(editor, saved);
}
