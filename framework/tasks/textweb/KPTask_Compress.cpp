/*
 * Turns the input value into a set of files, adds them one by one to a ZIP archive in the run's
 * temporary folder and hands the archive's path to the out variable. The order in perform matters:
 * names are settled first, then the file set is built, the writer is opened, fed and closed, and
 * only then is the file set cleaned up. A write failure travels in one flag and one error text to
 * a single exit, so the cleanup runs whether or not the archive was made.
 */
#include "tasks/textweb/KPTask_Compress.h"

#include "archive/ZipWriter.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "utilities/KPFilesValue.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Compress,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Compress Files", .taskFunctionName = "compress" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.show(KPTaskRows::showProgress);
    table.group();
    table.field<&KPTask_Compress::m_fileName>("fileName").expanded().form("Archive", KPEditors::text("name", 2));
    table.field<&KPTask_Compress::m_baseFolder>("baseFolder").expanded().form("Base Folder", KPEditors::text("text", 2));
    table.field<&KPTask_Compress::m_fileNameToCompress>("fileNameToCompress").expanded().form("File Name", KPEditors::text("'noname' if left blank", 2)))

String KPTask_Compress::entryName(const String& path, const String& baseFolder)
{
    if (baseFolder.isEmpty())
        return PathText::lastPathComponent(path);
    // The closing slash ends the test at a folder boundary: with base "/a/b", "/a/b/c/d.txt"
    // becomes "c/d.txt", while "/a/bc/d.txt" does not match and becomes "d.txt".
    String prefix = baseFolder.endsWith("/") ? baseFolder : baseFolder + "/";
    // Only a path that lies below the base folder is named by its rest.
    if (path.startsWith(prefix) && path.length() > prefix.length())
        return path.substring(prefix.length());
    return PathText::lastPathComponent(path);
}

KPTaskResult KPTask_Compress::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = rawValueForInVariable();
    // Without input nothing is written to the out variable and the result the run already holds is
    // passed on.
    if (!input)
        return run->taskResult();

    String nameText = NSStringExtended::trim(run->expandMacro(m_fileNameToCompress.isNull() ? String::empty() : m_fileNameToCompress, true));
    String baseName = KPFilesValue::fallbackName;
    String extension = KPFilesValue::noExtension;
    // ".csv" sets only the extension, "report" only the base name, and "report.csv" sets both;
    // what is not given keeps its fallback.
    if (nameText.startsWith(".")) {
        extension = nameText.substring(1);
    } else if (!nameText.isEmpty()) {
        String stem = PathText::deletingPathExtension(nameText);
        baseName = stem.isEmpty() ? String(KPFilesValue::fallbackName) : stem;
        String own = PathText::pathExtension(nameText);
        if (!own.isEmpty())
            extension = own;
    }
    auto files = KPFilesValue::valueWithValue(input, baseName, extension, RefPtr<KPRuntimeActionContext>(run));
    String folder = files->tempFolder();
    if (folder.isNull()) {
        showMessageWithTitleAndWait(displayTitle(), "Unable to create the archive: the run has no temporary folder");
        return KPTaskResult::Failed;
    }
    String archiveName = NSStringExtended::isEmptyText(m_fileName) ? String("archive") : run->expandMacro(m_fileName, true);
    // A slash would make the name a path, so "a/b" becomes "a-b" and the archive stays directly in
    // the temporary folder.
    archiveName = archiveName.replaceAll("/", "-");
    // These two names hold no slash but would still point at the folder itself or its parent.
    if (archiveName.isEmpty() || archiveName == "." || archiveName == "..")
        archiveName = "archive";
    if (PathText::pathExtension(archiveName).isEmpty())
        archiveName = archiveName + ".zip";
    String archivePath = Paths::join(folder, archiveName);
    String baseFolder = NSStringExtended::isEmptyText(m_baseFolder) ? String::empty() : run->expandMacro(m_baseFolder, true);

    RefPtr<KPTaskProgress> shown = showProgress() ? progress() : nullptr;
    if (shown) {
        shown->setTitle("Compressing:");
        shown->setProgress(0);
        shown->show();
    }
    String error;
    ZipWriter writer(archivePath);
    bool written = writer.open(&error);
    int32_t total = files->totalFiles();
    int32_t count = 0;
    // Ends at the null path after the last file, or at the first file that cannot be added; the
    // reason is then in error.
    while (written) {
        String path = files->nextFile();
        if (path.isNull())
            break;
        written = writer.addFile(path, entryName(path, baseFolder), &error);
        ++count;
        if (shown && total > 0)
            shown->setProgress(float(count) / float(total));
    }
    // After an earlier failure close is skipped, so error keeps the first reason; a failing close
    // also counts as not written.
    written = written && writer.close(&error);
    // Must stay behind the last addFile, which still needs the files.
    files->cleanup(false);
    if (shown)
        shown->hide();
    if (!written) {
        Log::write("Compress Files: %@", { error });
        showMessageWithTitleAndWait(displayTitle(), format("Unable to create the archive: %@", { error }));
        return KPTaskResult::Failed;
    }
    setValueForOutVariable(Value(archivePath));
    return KPTaskResult::Success;
}

RefPtr<Array> KPTask_Compress::decorationAppUIDs() const
{
    return Array::create({ Value(String("archiver")) }, false);
}

String KPTask_Compress::descriptionMarkup() const
{
    String name = NSStringExtended::isEmptyText(m_fileName) ? String("archive.zip") : m_fileName;
    return format("Compress %@ files to %@ and assign result to %@", { taggedVariable(Value(encodeExpression(inVariableTitle()))),
        taggedText(encodeExpression(name)), taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
