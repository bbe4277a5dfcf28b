#include "tasks/interaction/KPTask_ChoiceActionSheet.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChoiceActionSheet,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choice - Action Sheet", .taskFunctionName = "choiceActionSheet" });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("localInVariable", "Buttons", KPEditors::variable("variable", 1)));
    table.redescribe(Row("localOutVariable", "Out", KPEditors::variable("variable", 1)));
    table.redescribe(Row("items", "Buttons (Static)", KPEditors::list(35)));
    table.redescribe(Row("nameProperty", "Button Name", KPEditors::text("text", 2), Row::Advanced));
    table.hide({ "selectionIn", "presentation", "dataType", "style", "mandatory", "alwaysPrompt", "singeSelection",
        "trackUsage", "allowSearch", "searchText" });
    b.conforms("KPFormExclude"))

void KPTask_ChoiceActionSheet::initializeNewTask(int64_t tasksType)
{
    KPTask_ChoiceV2::initializeNewTask(tasksType);
    setPresentation(ActionSheet);
    setSingeSelection(true);
    setMandatory(true);
}

String KPTask_ChoiceActionSheet::descriptionMarkup() const
{
    return format("Show action sheet with %@ buttons and assign selection to %@",
        { itemsMarkup(), taggedVariable(Value(outVariableTitle())) });
}
