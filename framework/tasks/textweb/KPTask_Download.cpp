/*
 * Adapts the shared files transfer task to downloading: it lays out the form, reads remote paths
 * from the input and asks the worker factory for a download worker bound to the chosen service. A
 * remote path is any text that starts with a slash, and the result is typed as an array of texts.
 */
#include "tasks/textweb/KPTask_Download.h"

#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPFilesTransferWorker.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Download,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "%@ Download", .taskFunctionName = "downloadFiles", .takesInput = false });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.describe(KPPropertyRecipe("path", "Folder", KPEditors::text("root if blank", 2)));
    table.describe(KPPropertyRecipe("promptToChoose", "Prompt to Choose Files", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("files", "Filter Files", KPEditors::text("pattern (use wildcards * and ?)", 2)));
    table.describe(KPPropertyRecipe("singleSelection", "Single Selection", KPEditors::boolean()).ofClass("NSNumber"));
    table.group();
    table.describe(KPPropertyRecipe("cloudService", "Service", KPEditors::options<&KPTask_FilesTransfer::cloudServiceTable>(0)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("cloudServiceVariable", "\u2514 variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced)))

KPTask_Download::KPTask_Download()
{
    setMandatory(true);
}

void KPTask_Download::initializeNewTask(int64_t tasksType)
{
    KPTask_FilesTransfer::initializeNewTask(tasksType);
    // Runs after the base set-up so that this value is the one that stays: type 8 starts without
    // prompting, other types with it.
    setPromptToChoose(tasksType != 8);
}

bool KPTask_Download::checkInputFile(const Value& value)
{
    // The type is tested first, so the text is read only from a value that is one. "/docs/a.txt"
    // passes, "docs/a.txt" does not.
    return value.isString() && value.string().startsWith("/");
}

RefPtr<Array> KPTask_Download::inputFiles()
{
    Value input = valueForInVariable();
    // A lone path is wrapped in an array, so callers deal with one shape.
    if (checkInputFile(input))
        return Array::create({ input });
    auto* list = input.asArray();
    if (!list)
        return nullptr;
    // One bad element rejects the whole list: ["/a", "b"] gives null. An empty list passes and
    // comes back empty, not null.
    for (const Value& element : *list) {
        if (!checkInputFile(element))
            return nullptr;
    }
    return list;
}

RefPtr<KPVariableClass> KPTask_Download::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
}

RefPtr<KPFilesTransferWorker> KPTask_Download::createFilesTransferWorker()
{
    auto factory = KPFilesTransferWorker::filesTransferWorkerFactory();
    // Null when no factory is available, so the caller has to allow for having no worker.
    return factory ? factory->createFilesDownloadWorkerForTask(*this, smartCloudService()) : nullptr;
}

String KPTask_Download::descriptionMarkup() const
{
    // Prompting takes precedence over the input and the filter, so neither is mentioned when it is
    // on.
    String which = promptToChoose() ? String("chosen")
        : NSStringExtended::isEmptyText(files())
        ? taggedVariable(Value(encodeExpression(inVariableTitle())))
        : format("%@ | %@", { taggedVariable(Value(encodeExpression(inVariableTitle()))), taggedExpression(encodeExpression(files())) });
    return format("Download %@ files from %@ %@ folder and assign results to %@",
        { which, serviceDescription(), taggedText(encodeExpression(folderText())), taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
