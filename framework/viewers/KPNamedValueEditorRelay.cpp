/*
 * Slips this relay in as the delegate of an opening named-value editor, and passes the final
 * report on to the delegate it replaced.
 */
#include "viewers/KPNamedValueEditorRelay.h"

#include "engine/KPTask.h"
#include "runtime/ClassBuilder.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPNamedValueEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPNamedValueEditorRelay)

KPNamedValueEditorRelay::KPNamedValueEditorRelay(KPTask& task)
    : m_task(&task)
{
}

void KPNamedValueEditorRelay::listEditorEditWillStart(KPListEditor&, const Value&, ViewController& screen, KPDataDescriptor& descriptor)
{
    auto* editor = dynamic_cast<KPNamedValueEditor*>(&screen);
    if (!editor)
        return;
    prepareEditor(*editor, descriptor);
    // Remembering itself as the original would make the final report call itself without end.
    if (editor->delegate() != this) {
        m_editorDelegate = editor->delegate();
        m_editorDelegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(m_editorDelegate));
    }
    editor->setDelegate(this);
}

void KPNamedValueEditorRelay::namedValueEditorFinished(KPNamedValueEditor& editor, bool saved)
{
    // Both members are emptied before the call; the local keeper holds an original that is an
    // Object until it returns.
    KPNamedValueEditorDelegate* original = m_editorDelegate;
    RefPtr<Object> keeper = std::move(m_editorDelegateKeeper);
    m_editorDelegate = nullptr;
    if (original)
        original->namedValueEditorFinished(editor, saved);
}
