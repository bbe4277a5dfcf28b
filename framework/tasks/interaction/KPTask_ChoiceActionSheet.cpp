/*
 * Fixes the Choice task to one mandatory pick shown as an action sheet; running it and writing the
 * output are inherited from KPTask_ChoiceV2.
 */
#include "tasks/interaction/KPTask_ChoiceActionSheet.h"

#include "model/KPFieldTableBuilder.h"
#include "tasks/interaction/KPChoiceButtonRows.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChoiceActionSheet,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choice - Action Sheet", .taskFunctionName = "choiceActionSheet" });
    describeChoiceButtonRows(table);
    b.conforms("KPFormExclude"))

void KPTask_ChoiceActionSheet::initializeNewTask(int64_t tasksType)
{
    // The base call chooses the List presentation, so the settings below must come after it to
    // last.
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
