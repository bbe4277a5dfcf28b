/*
 * Restores the backup archive that the task's input names, with a progress display while it works.
 * The input is reduced to one value, archiveFile() turns that into a local path, downloading a
 * link if it must, and only then does the restore start. A failure at either stage leaves its
 * reason in the run's fail message.
 */
#include "tasks/flow/KPTask_RestoreBackup.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "net/URLRequest.h"
#include "runtime/Array.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Log.h"
#include "services/KPBackupSupport.h"
#include "services/KPOrvexSupport.h"
#include "text/FileNameSanitizer.h"
#include "model/KPSettings.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_RestoreBackup,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Restore Backup" }))

namespace {

// A file the archive value names and the process may read, else a download of its link into the run's
// temporary folder, written as it arrives; null when there is none, with the download's failure in
// `error` when it failed.
String archiveFile(const Value& value, KPRuntimeActionContext& context, String& error)
{
    RefPtr<URL> link = value.asRef<URL>();
    if (!link && value.isString()) {
        String text = value.string();
        if (Paths::isReadableNamedFile(text))
            return text;
        // Text is tried as a path first and as a link second. Text without a scheme, such as
        // "backup.zip", is no link and is dropped.
        link = URL::create(text);
        if (link && link->scheme().isEmpty())
            link = nullptr;
    }
    if (!link)
        return {};
    if (link->isFileURL())
        return Paths::isReadableNamedFile(link->path()) ? link->path() : String();
    String folder = context.temporaryFolder();
    String name = PathText::lastPathComponent(link->path());
    // The name comes from the link and becomes part of a local path, so it is checked first. A
    // refused name leaves `error` empty, and the caller then reports "No archive to restore".
    if (folder.isNull() || !FileNameSanitizer::isSafe(name))
        return {};
    String path = folder + "/" + name;
    FileSystem::removeItem(path);
    URLRequest request(link);
    request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
    URLLoadResult loaded = URLLoader::downloadToFile(request, path);
    if (loaded.error) {
        error = loaded.error->localizedDescription();
        return {};
    }
    return path;
}

} // namespace

KPTaskResult KPTask_RestoreBackup::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle("Restoring");
        shown->show();
    }
    Value value = valueForInVariable();
    // An empty list becomes nil and so ends as a missing archive.
    if (auto* list = value.asArray())
        value = list->count() ? list->at(0) : Value();
    String error;
    String archive = archiveFile(value, *run, error);
    KPTaskResult result = KPTaskResult::Success;
    if (archive.isNull()) {
        String message = error.isEmpty() ? String("No archive to restore") : error;
        run->setFailMessage(message);
        // The progress goes away before the message, which waits for the person.
        if (shown)
            shown->hide();
        showMessageWithTitleAndWait(displayTitle(), message);
        return KPTaskResult::Failed;
    }
    if (KPBackupSupport::restoreArchive(archive, {}, &error)) {
        // The restore replaces the stored actions, so the search index is updated, but only when
        // it succeeded.
        KPOrvexSupport::orvexSupport()->updateSpotlightIndex(false);
    } else {
        result = KPTaskResult::Failed;
        run->setFailMessage(error);
        Log::write("Restore Backup: %@", { error });
    }
    if (shown)
        shown->hide();
    return result;
}
