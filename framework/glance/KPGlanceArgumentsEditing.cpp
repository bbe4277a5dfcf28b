#include "glance/KPGlanceArgumentsEditing.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "viewers/KPDataDescriptor.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPNamedValueEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceArgumentsEditing)

KPGlanceArgumentsEditing::KPGlanceArgumentsEditing(KPTask& task)
    : m_task(&task)
{
}

void KPGlanceArgumentsEditing::listEditorEditWillStart(KPListEditor&, const Value&, ViewController& screen, KPDataDescriptor& descriptor)
{
    auto* editor = dynamic_cast<KPNamedValueEditor*>(&screen);
    if (!editor)
        return;
    editor->setNameTitle("Argument");
    descriptor.setDataDescriptorTypeName("Argument");
    if (editor->delegate() != this) {
        m_editorDelegate = editor->delegate();
        m_editorDelegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(m_editorDelegate));
    }
    editor->setDelegate(this);
}

void KPGlanceArgumentsEditing::namedValueEditorFinished(KPNamedValueEditor& editor, bool saved)
{
    KPNamedValueEditorDelegate* original = m_editorDelegate;
    RefPtr<Object> keeper = std::move(m_editorDelegateKeeper);
    m_editorDelegate = nullptr;
    if (original)
        original->namedValueEditorFinished(editor, saved);
}

String KPGlanceArgumentsEditing::namedValueEditorCheckName(KPNamedValueEditor& editor, const String& name)
{
    if (name.trimmed().isEmpty())
        return format("%@ should be specified", { editor.nameTitle() });
    return {};
}

std::vector<String> KPGlanceArgumentsEditing::namedValueEditorListVariables(KPNamedValueEditor&, View&)
{
    RefPtr<KPTask> task = m_task.strongRef();
    auto* action = task ? Value(task->action()).as<KPAction>() : nullptr;
    if (!action)
        return {};
    RefPtr<KPTasks> workflow = KPTasks::workflowBeingEdited();
    return action->listVariables(true, true, nullptr, workflow.get());
}
