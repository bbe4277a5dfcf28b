/*
 * Gathers the user's actions and data in a scratch folder for a backup, and swaps a staged backup
 * in for the current state on a restore. The export methods each write one kind of data and return
 * texts for what failed, so one bad item does not stop the rest; an empty list means success.
 * `backup` hands the gathered files to a system action that works on them, while `restoreBackup`
 * queues an action whose task is added at run time. `restoreArchive` stages, asks and then calls
 * `doRestore`, which sets the current state aside first and puts it back if the given step fails.
 */
#include "services/KPBackupSupport.h"

#include "archive/ZipWriter.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegateCompletion.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPTaskResult.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "defaults/UserDefaults.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPFavoritesProvider.h"
#include "model/KPIconDataSource.h"
#include "model/KPJSONSerializer.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassInfo.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "services/KPOrvexSupport.h"
#include "services/KPStagedRestore.h"
#include "services/KPStorageConstants.h"
#include "ui/AlertController.h"
#include "ui/Presenter.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIAlertControllerExtended.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace Orvex;

namespace {

using BackupFailures = std::vector<String>;

// The folder has the same name in Documents and in a backup.
constexpr const char* backupSavedDataFolder = "Saved Data";
constexpr const char* backupActionFile = "orvexBackup.action";
constexpr const char* restoreActionFile = "orvexRestore.action";
// Looked up by name when a restore is asked for. Where no such class is registered, restoring is
// refused and nothing else is affected.
constexpr const char* restoreTaskClass = "KPTask_RestoreBackup";
// In the folder a restore sets the current state aside in; no backup holds a file of that name.
constexpr const char* savedStoreFile = "actionDataSource.sqlite";

// The legacy index and record files in the folder: an import reads them in place of the suite's records.
std::set<String> legacyActionFiles(const String& folder)
{
    std::set<String> names;
    auto entries = FileSystem::subpathsOfDirectory(folder);
    for (const auto& entry : entries ? *entries : std::vector<String>()) {
        String extension = PathText::pathExtension(entry);
        // Only files directly in the folder count: "a.action" is taken, "sub/a.action" is not.
        if (!entry.contains("/") && (extension == "action" || extension == "actions"))
            names.insert(entry);
    }
    return names;
}

// Takes the second list by value and moves its texts out, so callers can pass the result of an
// export straight in.
void appendFailures(BackupFailures& failures, BackupFailures more)
{
    failures.insert(failures.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Creates the parent folder when needed. When the value cannot be turned into JSON the result is
// false and `error` is left as it was.
bool writeBackupJSON(const Value& value, const String& path, String* error)
{
    auto json = KPJSONSerializer().serializeToNSData(value, false, {});
    return json && FileSystem::createDirectory(PathText::deletingLastPathComponent(path), error)
        && FileSystem::writeScratchFile(path, json->span(), error);
}

std::vector<RefPtr<KPActionBase>> backedUpObjects(BackupFailures& failures)
{
    std::vector<RefPtr<KPActionBase>> objects;
    auto store = KPActionDataSource::dataSource();
    auto entries = store->allActionEntries(true);
    // A missing list counts as having no actions, and elements that are no action entries are
    // passed over.
    for (const auto& element : entries ? entries->items() : std::vector<Value>()) {
        auto* entry = element.as<KPActionEntry>();
        if (!entry)
            continue;
        // An entry whose action cannot be loaded is reported by its identifier, as there is no
        // object to take a display name from.
        if (auto object = entry->action())
            objects.push_back(object);
        else
            failures.push_back(format("The action \"%@\" could not be read", { entry->actionUID() }));
    }
    return objects;
}

// A failed encoding returns false without setting `error`, so callers word their own message.
bool writeIconPNG(const Image& image, const String& path, String* error)
{
    auto png = ImageCodec::encodePNG(image);
    if (!png)
        return false;
    return FileSystem::createDirectory(PathText::deletingLastPathComponent(path), error)
        && FileSystem::writeScratchFile(path, png->span(), error);
}

// Hard links keep a large "Saved Data" cheap to back up; where the file system refuses one, a copy.
bool linkOrCopyFile(const String& from, const String& to, String* error)
{
    // `link` refuses to replace an existing file, so a target that may already be there has to be
    // removed beforehand.
    if (::link(from.utf8().c_str(), to.utf8().c_str()) == 0)
        return true;
    return FileSystem::copyItem(from, to, error);
}

// Asks the person before anything is replaced; nothing can be asked where nothing can be shown.
bool confirmRestore(const String& archivePath, size_t actionCount, String* error)
{
    // Checked before anything is shown, and treated as a refusal: without an answer from the
    // person nothing is replaced.
    if (!Presenter::current()->canPresent()) {
        if (error)
            *error = "The restore needs the person's agreement, and nothing can ask here";
        return false;
    }
    String message = format("Restore the backup \"%@\"? Its %d actions, their variables, apps, usage records and "
                            "pinned favorites replace yours.",
        { PathText::lastPathComponent(archivePath), static_cast<int64_t>(actionCount) });
    // Shared with the button's handler, which may outlive this call if the wait ends some other
    // way.
    auto agreed = std::make_shared<std::atomic<bool>>(false);
    ConditionWait wait;
    auto outcome = Presenter::presentAndWait(wait, [message, agreed](Presenter::Done done) -> RefPtr<ViewController> {
        auto alert = UIAlertControllerExtended::showQuestionWithTitle(
            "Orvex", message,
            [agreed, done](AlertController&, int32_t option) {
                *agreed = option == UIAlertControllerExtended::OptionYes;
                // Comes after the answer is stored, because it lets the waiting thread go on and
                // read it.
                done();
            },
            UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo);
        return alert->presentingViewController() ? alert : nullptr;
    });
    // `Done` only says that a button was pressed, which may have been No, so the answer itself is
    // needed too.
    if (outcome == Presenter::Outcome::Done && *agreed)
        return true;
    if (error)
        *error
            = outcome == Presenter::Outcome::Done ? "The restore was declined" : "The restore could not be confirmed";
    return false;
}

} // namespace

// MARK: Backup

void KPBackupSupport::backup()
{
    try {
        String folder = KPActionDataSource::newTemporaryFolder(true);
        if (folder.isNull())
            return;
        // Both exports must be finished before the files are listed, since the list is what the
        // action receives.
        BackupFailures failures = exportAllActionsAndData(folder);
        appendFailures(failures, exportSavedData(folder));
        auto files = Array::create();
        for (const auto& file : listBackupFiles(folder))
            files->append(file);

        auto action = KPActionDataSource::dataSource()->loadSystemAction(backupActionFile);
        if (!action)
            return;
        // The same array goes in under both input names, and the folder goes along with it. The
        // completion removes that folder only once the queued action has ended, because the action
        // works on the files inside it.
        auto arguments = Dictionary::create({ { "action_in", files }, { "$in", files }, { "baseFolder", folder } });
        // The scratch folder goes on idle time, as a restore's do: nobody waits for it.
        auto cleanup
            = KPActionPerformerDelegateCompletion::completion([folder](int64_t) { FileSystem::removeItemInBackground(folder); });
        KPActionPerformer::actionPerformer()->queueAction(action, arguments, nullptr, cleanup);

        // Failures do not stop the backup: what could be gathered is already queued, and the
        // person is told what is missing, one item per line.
        if (!failures.empty()) {
            String list;
            for (const auto& failure : failures) {
                Log::write("Backup: %@", { failure });
                list = list.isEmpty() ? failure : list + "\n" + failure;
            }
            UIAlertControllerExtended::showWithTitle("Orvex", "The backup does not hold everything:\n" + list);
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}

// The complete export behind `backup`, except for "Saved Data", which `backup` adds itself. It
// gives up at once only when the "Actions" folder cannot be made, as the records have nowhere else
// to go.
std::vector<String> KPBackupSupport::exportAllActionsAndData(const String& folder)
{
    String actions = Paths::join(folder, "Actions");
    String error;
    if (!FileSystem::createDirectory(actions, &error))
        return { error };
    BackupFailures failures = exportActions(actions);
    appendFailures(failures, exportAllButActionsAndImages(folder));
    appendFailures(failures, exportValueHolderImages(folder));
    return failures;
}

// Kept apart from actions and images because `doRestore` uses it too: there the store is copied
// whole and the images are moved away, so only the remaining kinds need writing out.
std::vector<String> KPBackupSupport::exportAllButActionsAndImages(const String& folder)
{
    BackupFailures failures;
    String actions = Paths::join(folder, "Actions");
    String error;
    if (!FileSystem::createDirectory(actions, &error))
        return { error };
    // These two write into "Actions" next to the action records, as does the user's app list; the
    // kinds after them work from the backup's top folder.
    appendFailures(failures, exportSystemActionContext(actions));
    appendFailures(failures, exportFamilyActionContexts(actions));
    appendFailures(failures, exportUserAppDirectory(actions));
    appendFailures(failures, exportUserAppIcons(folder));
    appendFailures(failures, exportActionIconsIcons(folder));
    appendFailures(failures, exportActionUsageStatistics(folder));
    appendFailures(failures, exportSettings(folder));
    return failures;
}

std::vector<String> KPBackupSupport::exportActions(const String& actionsFolder)
{
    BackupFailures failures;
    auto store = KPActionDataSource::dataSource();
    store->loadActionIndex(false);
    if (!store->storeActionIndexToFile(actionsFolder))
        failures.push_back(String("The list of actions could not be written"));
    // A failed index does not stop the loop; the records are written all the same.
    for (const auto& object : backedUpObjects(failures)) {
        String name = format("%@.action", { object->uid() });
        auto record = store->storeActionToData(Value(object));
        // The identifier becomes a file name, so it must be a plain one: an identifier with a
        // slash in it would place the record outside the "Actions" folder.
        if (!Paths::isPlainFileName(name) || !record
            || !FileSystem::writeScratchFile(Paths::join(actionsFolder, name), record->span()))
            failures.push_back(format("The action \"%@\" could not be written", { object->displayName() }));
    }
    return failures;
}

std::vector<String> KPBackupSupport::exportSystemActionContext(const String& actionsFolder)
{
    KPSystemActionContext::instance()->storeToFile(actionsFolder, true);
    // Success is judged by the file being there afterwards, not by the call that writes it.
    if (FileSystem::fileExists(KPSystemActionContext::systemContextFile(actionsFolder)))
        return {};
    return { String("The system variables could not be written") };
}

std::vector<String> KPBackupSupport::exportFamilyActionContexts(const String& actionsFolder)
{
    BackupFailures failures;
    auto families = KPFamilyActionContext::listFamilyContextsInUserDefauls();
    for (const auto& element : *families) {
        String family = element.string();
        String name = family + "." + EXT_FAMILY_CONTEXT;
        auto context = KPFamilyActionContext::managedContextForActionFamily(family);
        // A name that starts with "." would make a hidden file, which `listFilesInFolder` leaves
        // out. Such a family is reported here instead of going missing from the backup unnoticed.
        if (!context || family.startsWith(".") || !Paths::isPlainFileName(name)) {
            failures.push_back(format("The variables of the family \"%@\" could not be written", { family }));
            continue;
        }
        String path = Paths::join(actionsFolder, name);
        context->storeToFile(path);
        if (!FileSystem::fileExists(path))
            failures.push_back(format("The variables of the family \"%@\" could not be written", { family }));
    }
    return failures;
}

std::vector<String> KPBackupSupport::exportUserAppDirectory(const String& actionsFolder)
{
    if (KPAppDirectoryProvider::appDirectory()->storeUserAppDirectory(actionsFolder))
        return {};
    return { String("The user's apps could not be written") };
}

std::vector<String> KPBackupSupport::exportUserAppIcons(const String& folder)
{
    BackupFailures failures;
    auto directory = KPAppDirectoryProvider::appDirectory();
    for (const auto& entry : directory->userAppDirectoryEntries()) {
        String uid = directory->uid(entry);
        auto image = KPIconDataSource::iconWithName(uid, KPActionIconTypeAppIcon);
        // An app without an icon is normal and no failure.
        if (!image)
            continue;
        // Only the file name of the resolved path is used; the image itself is encoded anew as PNG
        // into "Icons".
        String resolved = KPIconDataSource::resolveIconPath(uid, KPActionIconTypeAppIcon, true);
        String error;
        if (resolved.isNull()
            || !writeIconPNG(
                *image, Paths::join(Paths::join(folder, "Icons"), PathText::lastPathComponent(resolved)), &error))
            failures.push_back(format("The icon of the app \"%@\" could not be written", { directory->name(entry) }));
    }
    return failures;
}

std::vector<String> KPBackupSupport::exportActionIconsIcons(const String& folder)
{
    BackupFailures failures;
    for (const auto& object : backedUpObjects(failures)) {
        auto icon = object->actionIcon();
        // Only photos and contact photos are written here; icons of other types are passed over
        // without a failure.
        if (!icon || (icon->type() != KPActionIconTypeContactPhoto && icon->type() != KPActionIconTypePhoto))
            continue;
        auto image = KPIconDataSource::iconWithName(icon->fileName(), icon->type());
        if (!image)
            continue;
        String resolved = KPIconDataSource::resolveIconPath(icon->fileName(), icon->type(), true);
        if (resolved.isNull())
            continue;
        // Keeps the name of the folder the icon was stored in: a path ending in "Photos/x.png" is
        // written to "Photos/x.png" within the backup.
        String parent = PathText::lastPathComponent(PathText::deletingLastPathComponent(resolved));
        String error;
        if (!writeIconPNG(*image, Paths::join(Paths::join(folder, parent), PathText::lastPathComponent(resolved)), &error))
            failures.push_back(format("The icon of \"%@\" could not be written", { object->displayName() }));
    }
    return failures;
}

std::vector<String> KPBackupSupport::exportValueHolderImages(const String& folder)
{
    BackupFailures failures;
    // One image that cannot be written is reported by its description, and the loop goes on with
    // the next.
    for (const auto& holder : KPActionDataSource::dataSource()->imageValueHolders()) {
        if (!exportValueHolderImage(*holder, folder))
            failures.push_back(format("The image \"%@\" could not be written", { holder->description() }));
    }
    return failures;
}

// Returns false only when an image exists and could not be written. A holder with no image at all
// gives true, so it is not reported as a failure.
bool KPBackupSupport::exportValueHolderImage(const KPImageValueHolder& holder, const String& folder)
{
    String images = Paths::join(folder, FOLDER_IMAGES);
    // The file of each scale it was stored at, else what the images suite keeps under its name.
    bool found = false;
    for (double scale : { 1.0, 2.0, 3.0 }) {
        String file = holder.imageFile(scale);
        if (file.isNull() || !FileSystem::fileExists(file))
            continue;
        // Set before the copy is tried. One scale is enough to skip the fallback below, since the
        // stored files then represent the image.
        found = true;
        String target = Paths::join(images, PathText::lastPathComponent(file));
        // A target left from an earlier holder or run would make the hard link fail.
        FileSystem::removeItem(target);
        String error;
        if (!FileSystem::createDirectory(images, &error) || !linkOrCopyFile(file, target, &error))
            return false;
    }
    if (found)
        return true;
    // Reached when none of the three scales has a file; the bytes then come from the stored asset
    // and are written under the holder's plain file name.
    String file = holder.imageFile();
    auto data = file.isNull() ? nullptr : KPImageValueHolder::loadAsset(file);
    if (!data)
        return true;
    return FileSystem::createDirectory(images)
        && FileSystem::writeScratchFile(Paths::join(images, PathText::lastPathComponent(file)), data->span());
}

std::vector<String> KPBackupSupport::exportActionUsageStatistics(const String& folder)
{
    if (KPFavoritesProvider::favorites()->exportActionUsagesToFolder(folder))
        return {};
    return { String("Usage records could not be written") };
}

std::vector<String> KPBackupSupport::exportSettings(const String& folder)
{
    auto pinned = KPFavoritesProvider::favorites()->pinnedFavorites();
    // No settings file is written when nothing is pinned. That is no loss, as `doRestore` empties
    // the pins before it brings a backup in.
    if (!pinned || pinned->isEmpty())
        return {};
    String error;
    if (writeBackupJSON(Dictionary::create({ { "pinnedFavorites", pinned } }), Paths::join(folder, SETTINGS_FILE), &error))
        return {};
    Log::write("Unable to save settings: %@", { error });
    return { "The pinned favorites could not be written: " + error };
}

std::vector<String> KPBackupSupport::exportSavedData(const String& folder)
{
    String source = Paths::join(Paths::documentsFolder(), backupSavedDataFolder);
    // Having no "Saved Data" folder is normal and gives no failure.
    if (!FileSystem::isDirectory(source))
        return {};
    String target = Paths::join(folder, backupSavedDataFolder);
    String error;
    auto entries = FileSystem::subpathsOfDirectory(source, &error);
    if (!entries || !FileSystem::createDirectory(target, &error))
        return { "\"Saved Data\" could not be backed up: " + error };
    BackupFailures failures;
    for (const auto& relative : *entries) {
        String from = Paths::join(source, relative);
        String to = Paths::join(target, relative);
        struct stat status { };
        // `lstat` does not follow symbolic links, so a link is seen as one and reported below as
        // not a file, instead of drawing in something from outside the folder.
        if (::lstat(from.utf8().c_str(), &status) != 0) {
            failures.push_back(format("\"%@\" could not be backed up: %s", { relative, String(std::strerror(errno)) }));
            continue;
        }
        // Folders are created as they are met, which also carries over empty ones. Files count on
        // their folder having been listed before them.
        if (S_ISDIR(status.st_mode)) {
            if (!FileSystem::createDirectory(to, &error))
                failures.push_back(format("\"%@\" could not be backed up: %@", { relative, error }));
        } else if (!S_ISREG(status.st_mode)) {
            failures.push_back(format("\"%@\" is not a file and was not backed up", { relative }));
        } else if (!linkOrCopyFile(from, to, &error)) {
            failures.push_back(format("\"%@\" could not be backed up: %@", { relative, error }));
        }
    }
    return failures;
}

void KPBackupSupport::importSettings(const String& folder)
{
    String path = Paths::join(folder, SETTINGS_FILE);
    // Without a file the current pins are left untouched.
    if (!FileSystem::fileExists(path))
        return;
    try {
        auto data = FileSystem::readFile(path);
        Value parsed = data ? JSONReader::read(*data) : Value();
        auto* settings = parsed.asDictionary();
        RefPtr<Array> pinned = settings ? settings->get("pinnedFavorites").asArray() : nullptr;
        // A file that was read but holds no such array clears the pins.
        KPFavoritesProvider::favorites()->setPinnedFavorites(pinned ? pinned : Array::create());
        // Removed once taken over, so a later call does not apply the same pins again. If
        // something raises before this, the file stays in place.
        FileSystem::removeItem(path);
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}

// Returns full paths of the files at any depth, without folders and without anything hidden. An
// unreadable folder gives an empty list.
std::vector<String> KPBackupSupport::listFilesInFolder(const String& folder)
{
    std::vector<String> files;
    auto entries = FileSystem::subpathsOfDirectory(folder);
    String hiddenFolder;
    for (const auto& relative : entries ? *entries : std::vector<String>()) {
        // Drops what lies inside a hidden folder: after "a/.b", the entry "a/.b/c" is skipped
        // although "c" has no dot. Only the latest hidden folder is remembered, so its contents
        // must be listed before the next hidden folder comes up.
        if (!hiddenFolder.isNull() && relative.startsWith(hiddenFolder + "/"))
            continue;
        String path = Paths::join(folder, relative);
        if (PathText::lastPathComponent(relative).startsWith(".")) {
            if (FileSystem::isDirectory(path))
                hiddenFolder = relative;
            continue;
        }
        if (!FileSystem::isDirectory(path))
            files.push_back(path);
    }
    return files;
}

std::vector<String> KPBackupSupport::foldersToBackup()
{
    return { Paths::join(Paths::documentsFolder(), backupSavedDataFolder) };
}

std::vector<String> KPBackupSupport::listBackupFiles(const String& folder)
{
    std::vector<String> files;
    std::vector<String> folders;
    auto entries = FileSystem::subpathsOfDirectory(folder);
    for (const auto& relative : entries ? *entries : std::vector<String>()) {
        // Deeper entries are left to `listFilesInFolder`, which goes through each top folder
        // separately.
        if (relative.contains("/"))
            continue;
        String path = Paths::join(folder, relative);
        if (FileSystem::isDirectory(path))
            folders.push_back(path);
        else
            files.push_back(path);
    }
    // Files from the folders follow the top-level ones. The rule about hidden names applies only
    // inside these folders: a dot file at the top level is part of the list.
    for (const auto& each : folders) {
        auto inside = listFilesInFolder(each);
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

bool KPBackupSupport::writeArchive(
    const String& folder, const String& archivePath, const String& password, String* error)
{
    ZipWriter writer(archivePath);
    writer.setPassword(password);
    // The steps run from left to right and stop at the first that fails, so `close` is reached
    // only when the files were added.
    return writer.open(error) && writer.addFiles(listBackupFiles(folder), folder, {}, error) && writer.close(error);
}

// MARK: Restore

bool KPBackupSupport::restoreBackup(const Value& archives, String* error, std::function<void(bool restored)> ended)
{
    // Loaded before anything else, so that a place without a restore task refuses at once. A true
    // result from this method means only that the restore was queued; how it went is told through
    // `ended`.
    auto action = getRestoreBackupAction();
    if (!action) {
        if (error)
            *error = "backups cannot be restored here: there is no task to restore them";
        return false;
    }
    RefPtr<Dictionary> arguments;
    // A single archive is wrapped in an array, so the action receives a list in either case.
    // Without archives it is queued with no arguments.
    if (archives) {
        RefPtr<Array> list = archives.asArray();
        if (!list)
            list = Array::create({ archives });
        arguments = Dictionary::create({ { "action_in", list }, { "$in", list } });
    }
    auto completion = KPActionPerformerDelegateCompletion::completion([ended = std::move(ended)](int64_t result) {
        if (ended) {
            auto outcome = static_cast<KPTaskResult>(result);
            // Being stopped as a success counts as restored; any other result is reported as not
            // restored.
            ended(outcome == KPTaskResult::Success || outcome == KPTaskResult::StoppedAsSuccess);
        }
    });
    if (KPActionPerformer::actionPerformer()->queueAction(action, arguments, nullptr, completion))
        return true;
    if (error)
        *error = "the restore could not be queued";
    return false;
}

RefPtr<KPAction> KPBackupSupport::getRestoreBackupAction()
{
    auto action = KPActionDataSource::dataSource()->loadSystemAction(restoreActionFile);
    // The stored action comes without its restoring task. The task is made from its class name and
    // added here, and an object of another class is refused by the cast.
    const ClassInfo* taskClass = ClassInfo::named(restoreTaskClass);
    RefPtr<Object> made = taskClass ? taskClass->make() : nullptr;
    RefPtr<KPTask> task = dynamic_cast<KPTask*>(made.get());
    if (!action || !task || !action->runtimeTasks()) {
        if (action)
            Log::write("No task to restore backups");
        return nullptr;
    }
    task->setLocalInVariable("archive");
    action->runtimeTasks()->addTask(task);
    return action;
}

bool KPBackupSupport::restoreArchive(const String& archivePath, const String& password, String* error)
{
    auto staged = KPStagedRestore::stage(archivePath, password, error);
    String documents = Paths::documentsFolder();
    // The order matters: unpacking and the check of the target come first, so the person is asked
    // only about a backup that can be moved in, and nothing has been replaced if any of the three
    // says no.
    if (!staged || !staged->canMoveIn(documents, error) || !confirmRestore(archivePath, staged->actionCount(), error))
        return false;
    bool restored = false;
    // Kept apart from `error`, which may be null, and handed over only when the swap failed.
    String swapError;
    // The swap runs on the main thread while this one waits, which is also why the lambda may
    // capture locals by reference.
    RunLoop::performOnMainAndWait([&] {
        restored = doRestore([&](String* stepError) { return staged->moveIn(documents, stepError); }, &swapError);
        // The search index is renewed only after a successful swap.
        if (auto support = KPOrvexSupport::orvexSupport(); restored && support)
            support->updateSpotlightIndex(false);
    });
    if (!restored && error)
        *error = swapError;
    return restored;
}

// Replaces the current state with what `step` brings in, or puts the old state back. It first
// copies or moves everything into a scratch folder, then clears the store, the user's apps, the
// usage records and the pins, and runs the step. When the step fails, the store is refilled from
// its copy and the files are moved back into Documents. Either way it then takes in the files now
// in place, reloads the schedule and posts the notification.
bool KPBackupSupport::doRestore(const Step& step, String* error)
{
    String documents = Paths::documentsFolder();
    String aside = KPActionDataSource::newTemporaryFolder(true);
    BackupFailures failures
        = aside.isNull() ? BackupFailures { String("no room") } : exportAllButActionsAndImages(aside);
    // The store's suite (index, records, the user's apps) is copied whole rather than written out
    // record by record.
    String storeCopy = Paths::join(aside, savedStoreFile);
    if (failures.empty() && !KPActionDataSource::userDefaults()->copyTo(storeCopy))
        failures.push_back(String("The actions could not be copied"));
    // The stored images are all replaced: set aside whole by a rename where the file system allows it,
    // else linked or copied one by one.
    if (failures.empty() && !KPImageValueHolder::moveAllAssetsTo(Paths::join(aside, FOLDER_IMAGES)))
        failures = exportValueHolderImages(aside);
    // The last way out before the store is cleared. The scratch folder is dropped, and only the
    // first failure is passed on as the reason.
    if (!failures.empty()) {
        if (!aside.isNull())
            FileSystem::removeItem(aside);
        if (error)
            *error = "Your actions could not be saved aside before the restore: " + failures.front();
        return false;
    }

    String legacyFolder = KPActionDataSource::legacyActionsFolder();
    // Noted before the step runs, so that after a failure its files can be told apart from those
    // that were there already.
    std::set<String> legacyBefore = legacyActionFiles(legacyFolder);
    KPActionDataSource::dataSource()->removeAllActions();
    if (auto support = KPOrvexSupport::orvexSupport())
        support->allActionsRemoved();
    KPAppDirectoryProvider::appDirectory()->removeUserAppDirectoryEntries();
    auto favorites = KPFavoritesProvider::favorites();
    favorites->clearAllUsages();
    // The old pins are not lost by this: `exportAllButActionsAndImages` wrote them to the settings
    // file set aside, and `importSettings` reads that file again after a failure.
    favorites->setPinnedFavorites(Array::create());

    String stepError;
    bool restored = false;
    // An exception counts as a failed step, so the putting back below still takes place instead of
    // leaving an emptied store.
    try {
        restored = step(&stepError);
    } catch (const Exception& exception) {
        Log::exception(exception);
        stepError = exception.reason();
    }
    bool keepAside = false;
    if (!restored) {
        std::vector<KPStagedRestore::Move> moves;
        String putBackError;
        bool storeBack = KPActionDataSource::userDefaults()->replaceWithCopy(storeCopy);
        // Legacy files the failed step left would be imported, or read in place of the copy's records.
        String leftovers = Paths::join(aside, "Left by the restore");
        for (const auto& name : legacyActionFiles(legacyFolder)) {
            // Moved into the scratch folder rather than deleted. If "a.action" was there before
            // and "b.action" was not, only "b.action" is moved away.
            if (!legacyBefore.contains(name) && FileSystem::createDirectory(leftovers))
                FileSystem::moveItem(Paths::join(legacyFolder, name), Paths::join(leftovers, name));
        }
        // The scratch folder was filled in the layout of Documents, so its contents can be moved
        // back as they are.
        bool filesBack = KPStagedRestore::moveLayout(aside, documents, moves, &putBackError);
        if (!storeBack)
            putBackError = "the store could not be put back from its copy";
        // What could not be put back stays where it was set aside.
        keepAside = !storeBack || !filesBack;
        // When either part fails, the folder is kept and its path logged, since it may then hold
        // the only copy of the old data.
        if (keepAside)
            Log::write("Unable to put the actions back after a failed restore: %@; they are kept in \"%@\"",
                { putBackError, aside });
    }
    // Runs after success and failure alike: Documents now holds either the backup's files or the
    // old ones that were put back, and both have to be taken into the store. The pins follow from
    // the settings file in the same way.
    KPActionDataSource::migrateToUserDefaults();
    importSettings(documents);
    // The schedule lists the actions that are in the store now, with no run dates of the old ones.
    KPActionPerformer::actionPerformer()->scheduler().reLoad();
    // Only scratch files are left there: nobody need wait for them to go.
    if (!keepAside)
        FileSystem::removeItemInBackground(aside);
    // Posted in both cases, after store, pins and schedule are in place, so observers that read
    // them see the final state. It does not tell whether the restore succeeded.
    NotificationCenter::defaultCenter().post(NOTIFICATION_BACKUP_RESTORED);
    // The step's own reason is preferred; the general text stands in when the step failed without
    // giving one.
    if (!restored && error)
        *error = stepError.isEmpty() ? String("The backup could not be put in place") : stepError;
    return restored;
}
