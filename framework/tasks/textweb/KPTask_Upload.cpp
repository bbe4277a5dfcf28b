/*
 * Supplies the upload side of a file transfer task: its editor rows, the start value of the file
 * name, the worker that does the transfer and the text that describes it. The worker gets this
 * task and the service to use when it is created. With nothing to send, the task ends as a success
 * with a message.
 */
#include "tasks/textweb/KPTask_Upload.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPFilesTransferWorker.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// Of the properties named here, only fileName and updateFiles are fields of this class;
// updateFiles is registered without a row of its own.
ORVEX_DEFINE_CLASS(KPTask_Upload,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "%@ Upload", .taskFunctionName = "uploadFiles" });
    table.field<&KPTask_Upload::m_fileName>("fileName").expanded();
    table.field<&KPTask_Upload::m_updateFiles>("updateFiles");
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.describe(KPPropertyRecipe("path", "Folder", KPEditors::text("root if blank", 2)));
    table.describe(KPPropertyRecipe("promptToChoose", "Prompt to Choose Folder", KPEditors::boolean()).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("fileName", "File Name", KPEditors::text(nullptr, 2)));
    table.describe(KPPropertyRecipe("files", "Dest. Files", KPEditors::text("variable", 1)));
    table.group();
    table.describe(KPPropertyRecipe("cloudService", "Service", KPEditors::options<&KPTask_FilesTransfer::cloudServiceTable>(0)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("cloudServiceVariable", "\u2514 variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced)))

KPTask_Upload::KPTask_Upload()
{
    setFileName("$(s:uuid)");
}

void KPTask_Upload::noFilesToTransfer(bool wait)
{
    // Nothing to upload counts as success, recorded before the message is shown. With wait true,
    // transferFinished is not called from here.
    if (auto* run = runtimeContext().get())
        run->setTaskResult(KPTaskResult::Success);
    showMessageWithTitleAndWait(displayTitle(), "There're no files to upload");
    if (!wait)
        transferFinished(KPTaskResult::Success);
}

RefPtr<KPFilesTransferWorker> KPTask_Upload::createFilesTransferWorker()
{
    auto factory = KPFilesTransferWorker::filesTransferWorkerFactory();
    // No factory means no worker, so callers must be ready for null.
    return factory ? factory->createFilesUploadWorkerForTask(*this, smartCloudService()) : nullptr;
}

String KPTask_Upload::descriptionMarkup() const
{
    String where = promptToChoose() ? String("chosen") : taggedText(encodeExpression(folderText()));
    return format("Upload %@ files to %@ %@ folder and assign links to them to %@", { taggedVariable(Value(encodeExpression(inVariableTitle()))),
        serviceDescription(), where, taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
