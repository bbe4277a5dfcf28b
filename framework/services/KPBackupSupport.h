#pragma once

#include "runtime/Value.h"
#include <functional>
#include <vector>

class KPAction;
class KPImageValueHolder;

inline constexpr const char* SETTINGS_FILE = "settings.data";
inline constexpr const char* EXT_BACKUP = "orvexBackup.zip";
inline constexpr const char* EXT_BACKUP_MASK = "*.orvexBackup*.zip";
inline constexpr const char* FOLDER_CONTACT_ICONS = "Contact Icons";
inline constexpr const char* FOLDER_PHOTO_ICONS = "Photo Icons";
inline constexpr const char* NOTIFICATION_BACKUP_RESTORED = "notificationBackupRestored";

// Backups of everything the user made, and their restore.
//
// A backup writes the stores into a folder in the layout older versions kept in the documents folder
// ("Actions" with the index, one record per action, the system and family contexts and the user's app
// directory; "Icons", "Contact Icons", "Photo Icons", "Images", "Statistics", "settings.data" and a copy
// of "Saved Data"), then hands the files to the built-in action "orvexBackup.action", which zips and
// uploads them. What could not be exported is reported, not left out silently.
//
// A restore never touches the user's data before it knows the archive is good and the person agreed:
// the archive is unpacked into a staging folder (entries that would leave it, and links, refuse the whole
// archive), its records are read back, the person is asked, and only then are the stores emptied and the
// staged files moved in and imported. Should moving them fail, the state set aside just before is put
// back instead. Every failure comes back with its reason.
class KPBackupSupport final {
public:
    KPBackupSupport() = delete;

    // Main thread. Nothing happens without the built-in backup action (the folder then stays).
    static void backup();

    // The layout above, "Saved Data" aside; each answers the failures, one message each.
    static std::vector<Orvex::String> exportAllActionsAndData(const Orvex::String& folder);
    // The same without the actions (index and records) and the images held in variables.
    static std::vector<Orvex::String> exportAllButActionsAndImages(const Orvex::String& folder);
    static std::vector<Orvex::String> exportActions(const Orvex::String& actionsFolder);
    static std::vector<Orvex::String> exportSystemActionContext(const Orvex::String& actionsFolder);
    static std::vector<Orvex::String> exportFamilyActionContexts(const Orvex::String& actionsFolder);
    static std::vector<Orvex::String> exportUserAppDirectory(const Orvex::String& actionsFolder);
    static std::vector<Orvex::String> exportUserAppIcons(const Orvex::String& folder);
    static std::vector<Orvex::String> exportActionIconsIcons(const Orvex::String& folder);
    static std::vector<Orvex::String> exportValueHolderImages(const Orvex::String& folder);
    static std::vector<Orvex::String> exportActionUsageStatistics(const Orvex::String& folder);
    static std::vector<Orvex::String> exportSettings(const Orvex::String& folder);
    // Writes the image's file into the folder's "Images"; an image that has no file writes nothing.
    static bool exportValueHolderImage(const KPImageValueHolder&, const Orvex::String& folder);
    // The documents folder's "Saved Data" into the folder under the same name, file by file: hard links
    // where the file system allows them, else copies.
    static std::vector<Orvex::String> exportSavedData(const Orvex::String& folder);

    // Sets the pinned favorites to the "pinnedFavorites" list of the folder's "settings.data" (an empty
    // list when the key is missing) and deletes the file; nothing without the file.
    static void importSettings(const Orvex::String& folder);
    // Every file below the folder, leaving out files and folders whose names start with ".".
    static std::vector<Orvex::String> listFilesInFolder(const Orvex::String& folder);
    static std::vector<Orvex::String> foldersToBackup();
    // The files the backup workflow gets: each file at the top of the folder, then the files of each
    // folder as `listFilesInFolder` lists them.
    static std::vector<Orvex::String> listBackupFiles(const Orvex::String& folder);
    // Zips the listed files under their paths relative to the folder, as the backup workflow does.
    static bool writeArchive(const Orvex::String& folder, const Orvex::String& archivePath,
        const Orvex::String& password = {}, Orvex::String* error = nullptr);

    // Queues the built-in restore action for the archive (a path or link, or a list of them). Answers
    // whether it was queued; otherwise `error` says why nothing will be restored. `ended` is told, on the
    // run's thread, whether the run that was queued restored the backup.
    static bool restoreBackup(const Orvex::Value& archives, Orvex::String* error = nullptr,
        std::function<void(bool restored)> ended = {});
    // "orvexRestore.action" with a restore task reading the local variable "archive" appended; null when
    // the action or the task is missing.
    static Orvex::RefPtr<KPAction> getRestoreBackupAction();

    // Restores the archive: staged and checked, then the person is asked, then swapped in, and the host
    // support rebuilds its search index (`updateSpotlightIndex(false)`). Any thread; the swap runs on the
    // main thread. Answers whether the archive was restored; otherwise nothing of the user's changed and
    // `error` says why.
    static bool restoreArchive(
        const Orvex::String& archivePath, const Orvex::String& password = {}, Orvex::String* error = nullptr);
    // Replaces the user's state with what `step` puts into the documents folder: sets the current state
    // aside (the store's suite as a copy, the rest exported), empties the stores (telling the host
    // support `allActionsRemoved`), runs the step, imports what the documents folder then holds (the
    // state set aside when the step failed), reloads the background scheduler and posts
    // "notificationBackupRestored". Main thread.
    using Step = std::function<bool(Orvex::String* error)>;
    static bool doRestore(const Step&, Orvex::String* error = nullptr);
};
