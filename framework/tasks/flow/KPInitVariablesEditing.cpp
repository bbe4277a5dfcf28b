#include "tasks/flow/KPInitVariablesEditing.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "viewers/KPDataDescriptorProxy.h"
#include "viewers/KPDataDescriptor_NamedValue.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInitVariablesEditing)

namespace {

constexpr int64_t namedValueDataType = 24;

} // namespace

KPInitVariablesEditing::KPInitVariablesEditing(KPTask& task)
    : m_task(&task)
{
}

void KPInitVariablesEditing::listEditorWillStart(KPListEditor& listEditor)
{
    listEditor.setDataTypeName("Variable");
    RefPtr<KPDataDescriptor> handed = listEditor.dataDescriptorForType(namedValueDataType);
    auto* proxy = dynamic_cast<KPDataDescriptorProxy*>(handed.get());
    auto* presenter = dynamic_cast<KPDataDescriptor_NamedValue*>(proxy ? proxy->dataDescriptor().get() : handed.get());
    if (!presenter)
        return;
    if (presenter->defaultName().isEmpty()) {
        presenter->setDefaultName("output");
        presenter->setFormatAttributedTitle(KPDataDescriptor_NamedValue::createFormatAttributedTitleForVariable("output", String()));
    }
}

void KPInitVariablesEditing::listEditorEditWillStart(KPListEditor&, const Value&, ViewController& screen, KPDataDescriptor&)
{
    auto* editor = dynamic_cast<KPNamedValueEditor*>(&screen);
    if (!editor)
        return;
    editor->setTitle("Variable");
    if (editor->delegate() != this) {
        m_editorDelegate = editor->delegate();
        m_editorDelegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(m_editorDelegate));
    }
    editor->setDelegate(this);
}

void KPInitVariablesEditing::namedValueEditorFinished(KPNamedValueEditor& editor, bool saved)
{
    KPNamedValueEditorDelegate* original = m_editorDelegate;
    RefPtr<Object> keeper = std::move(m_editorDelegateKeeper);
    m_editorDelegate = nullptr;
    if (original)
        original->namedValueEditorFinished(editor, saved);
}

std::vector<String> KPInitVariablesEditing::namedValueEditorListVariables(KPNamedValueEditor&, View&)
{
    RefPtr<KPTask> task = m_task.strongRef();
    auto* action = task ? Value(task->action()).as<KPAction>() : nullptr;
    if (!action)
        return {};
    RefPtr<KPTasks> workflow = action->runtimeTasks();
    return action->listVariables(false, true, nullptr, workflow.get());
}
