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

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_RestoreBackup,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Restore Backup" }))

namespace {

// A file the archive value names and the process may read, else a download of its link into the run's
// temporary folder; null when there is none.
String archiveFile(const Value& value, KPRuntimeActionContext& context)
{
    RefPtr<URL> link = value.asRef<URL>();
    if (!link && value.isString()) {
        String text = value.string();
        if (Paths::isReadableNamedFile(text))
            return text;
        link = URL::create(text);
        if (link && link->scheme().isEmpty())
            link = nullptr;
    }
    if (!link)
        return {};
    if (link->isFileURL())
        return Paths::isReadableNamedFile(link->path()) ? link->path() : String();
    URLLoadResult loaded = URLLoader::sendSynchronousRequest(URLRequest(link));
    String folder = context.temporaryFolder();
    String name = PathText::lastPathComponent(link->path());
    if (!loaded.data || loaded.error || folder.isNull() || !FileNameSanitizer::isSafe(name))
        return {};
    String path = folder + "/" + name;
    return FileSystem::writeAtomically(path, loaded.data->span()) ? path : String();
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
    if (auto* list = value.asArray())
        value = list->count() ? list->at(0) : Value();
    String archive = archiveFile(value, *run);
    KPTaskResult result = KPTaskResult::Success;
    if (archive.isNull()) {
        run->setFailMessage("No archive to restore");
        if (shown)
            shown->hide();
        showMessageWithTitleAndWait(displayTitle(), "No archive to restore");
        return KPTaskResult::Failed;
    }
    String error;
    if (KPBackupSupport::restoreArchive(archive, {}, &error)) {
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
