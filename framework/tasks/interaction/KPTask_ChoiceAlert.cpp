/*
 * Fixes the Choice task to one mandatory pick shown as an alert, and adds rows for the message and
 * the cancel button, whose fields KPTask_ChoiceV2 already stores.
 */
#include "tasks/interaction/KPTask_ChoiceAlert.h"

#include "model/KPFieldTableBuilder.h"
#include "tasks/interaction/KPChoiceButtonRows.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChoiceAlert,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choice - Alert", .taskFunctionName = "choiceAlert" });
    using Row = KPPropertyRecipe;
    describeChoiceButtonRows(table);
    table.inGroup(1);
    table.describe(Row("message", "Message", KPEditors::note("text", 2)));
    table.describe(Row("hideCancelButton", "Hide Cancel", KPEditors::boolean()).ofClass("NSNumber"));
    b.conforms("KPFormExclude"))

void KPTask_ChoiceAlert::initializeNewTask(int64_t tasksType)
{
    // Must run first: it sets the presentation to List, which the next line replaces.
    KPTask_ChoiceV2::initializeNewTask(tasksType);
    setPresentation(Alert);
    setSingeSelection(true);
    setMandatory(true);
}

String KPTask_ChoiceAlert::displayTitle() const
{
    return title().isEmpty() ? String("Choice - Alert") : title();
}

String KPTask_ChoiceAlert::descriptionMarkup() const
{
    // The message brings its own trailing space, so without one the text reads "Show alert with"
    // and has no double space.
    String messagePart = message().isEmpty() ? String::empty() : taggedText(message()) + " ";
    return format("Show %@alert with %@ buttons and assign selection to %@",
        { messagePart, itemsMarkup(), taggedVariable(Value(outVariableTitle())) });
}
