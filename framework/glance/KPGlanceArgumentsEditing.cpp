/*
 * Adapts the named-value editor to workflow arguments: it sets the titles, rejects blank names and
 * offers the variables of the action that owns the edited task.
 */
#include "glance/KPGlanceArgumentsEditing.h"

#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPNamedValueEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceArgumentsEditing)

KPGlanceArgumentsEditing::KPGlanceArgumentsEditing(KPTask& task)
    : KPNamedValueEditorRelay(task)
{
}

void KPGlanceArgumentsEditing::prepareEditor(KPNamedValueEditor& editor, KPDataDescriptor& descriptor)
{
    editor.setNameTitle("Argument");
    descriptor.setDataDescriptorTypeName("Argument");
}

String KPGlanceArgumentsEditing::namedValueEditorCheckName(KPNamedValueEditor& editor, const String& name)
{
    // A name of spaces alone counts as missing. With the title set in prepareEditor the message
    // reads "Argument should be specified"; an empty result accepts the name.
    if (name.trimmed().isEmpty())
        return format("%@ should be specified", { editor.nameTitle() });
    return {};
}

std::vector<String> KPGlanceArgumentsEditing::namedValueEditorListVariables(KPNamedValueEditor&, View&)
{
    RefPtr<KPTask> owner = task();
    // With the task gone, or an owner that is not a KPAction, no variables are offered.
    auto* action = owner ? Value(owner->action()).as<KPAction>() : nullptr;
    if (!action)
        return {};
    RefPtr<KPTasks> workflow = KPTasks::workflowBeingEdited();
    return action->listVariables(true, true, nullptr, workflow.get());
}
