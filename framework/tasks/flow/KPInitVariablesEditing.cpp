/*
 * Adapts the list editor and the named-value editor to a task whose entries are variables. The
 * start of the list names the entry type and gives its presenter a default name and title format.
 * While an entry is edited, the names offered come from the task's action and its runtime tasks,
 * or are none when the task or action is gone.
 */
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
    : KPNamedValueEditorRelay(task)
{
}

void KPInitVariablesEditing::listEditorWillStart(KPListEditor& listEditor)
{
    listEditor.setDataTypeName("Variable");
    RefPtr<KPDataDescriptor> handed = listEditor.dataDescriptorForType(namedValueDataType);
    auto* proxy = dynamic_cast<KPDataDescriptorProxy*>(handed.get());
    // The descriptor may be wrapped in a proxy, in which case the presenter is the one inside it;
    // any other kind is left as it is.
    auto* presenter = dynamic_cast<KPDataDescriptor_NamedValue*>(proxy ? proxy->dataDescriptor().get() : handed.get());
    if (!presenter)
        return;
    // A default name already present marks a presenter that has been set up, so starting the list
    // again doesn't replace its title format.
    if (presenter->defaultName().isEmpty()) {
        presenter->setDefaultName("output");
        presenter->setFormatAttributedTitle(KPDataDescriptor_NamedValue::createFormatAttributedTitleForVariable("output", String()));
    }
}

void KPInitVariablesEditing::prepareEditor(KPNamedValueEditor& editor, KPDataDescriptor&)
{
    editor.setTitle("Variable");
}

std::vector<String> KPInitVariablesEditing::namedValueEditorListVariables(KPNamedValueEditor&, View&)
{
    RefPtr<KPTask> owner = task();
    auto* action = owner ? Value(owner->action()).as<KPAction>() : nullptr;
    if (!action)
        return {};
    RefPtr<KPTasks> workflow = action->runtimeTasks();
    return action->listVariables(false, true, nullptr, workflow.get());
}
