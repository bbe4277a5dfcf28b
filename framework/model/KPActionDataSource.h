#pragma once

#include "runtime/Object.h"
#include "runtime/String.h"

class KPActionBase;

namespace Orvex {
class Set;
class Value;
} // namespace Orvex

// The action store. Only what its index entries use is here so far: loading one action or folder by
// uid. The store itself (index, records, lookups, editing) comes with the store issue and completes
// this class in place.
class KPActionDataSource : public Orvex::Object {
    ORVEX_OBJECT(KPActionDataSource, Orvex::Object)
public:
    KPActionDataSource() = default;

    // The action or folder stored under the uid, or null when there is no such record.
    virtual Orvex::RefPtr<KPActionBase> loadAction(const Orvex::String& uid);

    // Folders and clean-up. Every folder is built from the process's documents folder, so each
    // executable has its own set. A folder that must be made and cannot be gives null (logged); a name
    // that would become a path component must be a plain file name, else the answer is null.
    static Orvex::String documentsFolder();
    // The framework's read-only data ("App Data" of its bundle) and the system actions in it.
    static Orvex::String appDataFolder();
    static Orvex::String systemActionsFolder();
    static Orvex::String actionsFolder();
    static Orvex::String actionsFolder(const Orvex::String& folder);
    static Orvex::String downloadsFolder();
    // Not made; the forms with a uid make the action's folder (unless asked not to).
    static Orvex::String dataCacheFolder();
    static Orvex::String dataCacheFolder(const Orvex::String& uid);
    static Orvex::String dataCacheFolder(const Orvex::String& uid, bool ensurePathExists);
    static Orvex::String imageCacheFolder(const Orvex::String& uid);
    static Orvex::String temporaryFolder();
    static Orvex::String temporaryFolder(bool ensurePathExists);
    static Orvex::String temporaryFolder(const char*) = delete; // a text goes to temporaryFolderForUUID
    static Orvex::String temporaryFolderForUUID(const Orvex::String& uuid);
    // "Temp", then the text as a further component when it is not empty.
    static Orvex::String temporaryFolder(bool ensurePathExists, const Orvex::String& uuid);
    static Orvex::String newTemporaryFolder(bool ensurePathExists);
    // "Temp"/<action uid>/<new UUID>, always made; null when it cannot be.
    static Orvex::String newTemporaryFolderForAction(const KPActionBase*, bool ensurePathExists);
    // The path when a folder is there or could be made; null (logged) otherwise, also when a file
    // stands at the path.
    static Orvex::String ensurePathExists(const Orvex::String& path);
    // Copies the file into the folder under its own name; the copy's path, or null when nothing was
    // copied (logged "Unable to copy file. %@"), also when a file of that name is already there.
    Orvex::String makeCopyOfFile(const Orvex::String& path, const Orvex::String& folder);
    // Drops the cached data of the loaded top-level actions and of the system variable scope.
    void clearCachedData();
    // Deletes what runs and edits left behind: temporary files, image files and downloaded files that
    // nothing refers to any more. What runs under way, parked runs and other registered holders
    // (KPInUseRegistry) use is kept, and so is everything a collector could not judge.
    void removeTemporaryFiles();
    // The identities of the value holders that the stored actions' variables hold.
    Orvex::RefPtr<Orvex::Set> listUniqueValueHolderUIDs();
    static Orvex::RefPtr<Orvex::Set> listUniqueValueHolderUIDsForAction(const KPActionBase*);
    // The texts and file-URL paths that the stored actions' variables hold.
    Orvex::RefPtr<Orvex::Set> listUsedDownloadedFiles();
    static Orvex::RefPtr<Orvex::Set> listUsedDownloadedFiles(const KPActionBase*);
    static void listUsedDownloadedFilesForValue(const Orvex::Value&, Orvex::Set& result);
    // Deletes every file below the folder whose path is not in the used set, and the folders left
    // empty. Paths are compared in canonical form (symbolic links, "..", trailing slashes resolved); a
    // used folder keeps all it holds; symbolic links are never followed into.
    static void removeUnusedDownloadedFiles(const Orvex::String& folder, const Orvex::Set& usedDownloadedFiles);
    // Makes every image holder in the stored actions' variables load its image again.
    void reloadImageValueHolders();
};
