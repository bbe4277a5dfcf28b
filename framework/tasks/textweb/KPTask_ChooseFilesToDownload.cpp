/*
 * Narrows the download task to choosing remote files. A new task starts with promptToChoose on and
 * the table hides that row, while the input and output variables are typed as lists of strings.
 */
#include "tasks/textweb/KPTask_ChooseFilesToDownload.h"

#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseFilesToDownload,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose %@ Files", .taskFunctionName = "chooseFilesToDownload" });
    table.hide({ "promptToChoose" });
    table.hide(KPTaskRows::input))

void KPTask_ChooseFilesToDownload::initializeNewTask(int64_t tasksType)
{
    // The base runs first, so its own defaults cannot overwrite the flag set next.
    KPTask_Download::initializeNewTask(tasksType);
    setPromptToChoose(true);
}

RefPtr<KPVariableClass> KPTask_ChooseFilesToDownload::variableType(const String& name) const
{
    // Input and output share one type, an array of strings; other names are left to the base.
    if (name == cleanLocalOutVariable() || name == "$in" || name == "input" || name == "$out")
        return KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
    return KPTask_Download::variableType(name);
}

String KPTask_ChooseFilesToDownload::descriptionMarkup() const
{
    // The filter brings its own trailing space, so an empty one gives "Choose files" without a
    // double space.
    String filter = NSStringExtended::isEmptyText(files()) ? String::empty() : taggedExpression(encodeExpression(files())) + " ";
    return format("Choose %@files to download from %@ %@ folder and assign results to %@",
        { filter, serviceDescription(), taggedText(encodeExpression(folderText())), taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
