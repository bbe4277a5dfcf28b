/*
 * Sets the Choice task up for picking files from an input variable, with a folder expression of
 * its own. The work of a run is inherited from KPTask_ChoiceV2, which tests that expression only
 * while the presentation is Files.
 */
#include "tasks/interaction/KPTask_ChoiceFiles.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChoiceFiles,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choice - Files", .taskFunctionName = "choiceFiles" });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("localInVariable", "Files", KPEditors::variable("variable", 1)));
    table.redescribe(Row("nameProperty", "File Name", KPEditors::text("text", 2), Row::Advanced));
    table.redescribe(Row("mandatory", "Mandatory", KPEditors::boolean(), Row::Advanced).withDefault(true));
    table.redescribe(Row("alwaysPrompt", "Always Prompt", KPEditors::boolean(), Row::Advanced).withDefault(true));
    table.hide({ "items", "presentation", "trackUsage", "needAddSwitchToHandleSelection" });
    table.group();
    table.describe(Row("folderCondition", "Folder", KPEditors::text("condition", 2)));
    b.conforms("KPFormExclude"))

void KPTask_ChoiceFiles::initializeNewTask(int64_t tasksType)
{
    // The base call must come first because it sets the presentation to List. Always asking is a
    // stored setting here, not an override, so the "Always Prompt" row can turn it off for a
    // single task.
    KPTask_ChoiceV2::initializeNewTask(tasksType);
    setPresentation(Files);
    setMandatory(true);
    setAlwaysPrompt(true);
}

String KPTask_ChoiceFiles::descriptionMarkup() const
{
    return format("Prompt to make %@ choice of %@ files and assign selection to %@",
        { Value(singeSelection() ? "a" : "multiple"), taggedVariable(Value(inVariableTitle())), taggedVariable(Value(outVariableTitle())) });
}
