#pragma once

#include "model/KPDataSource.h"
#include "runtime/Array.h"
#include "runtime/Date.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include "runtime/Set.h"
#include "runtime/String.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Data;
class URL;
class UserDefaults;
class Value;
} // namespace Orvex

class KPAction;
class KPActionContext;
class KPActionBase;
class KPActionEntry;
class KPActionFolder;
class KPActionIcon;
class KPDataSourceDelegate;
class KPImageValueHolder;
class KPSettings;
class KPTask;
class KPTasks;

// The one store of every action and folder a user owns, shared by every executable through the defaults
// suite "group.61lanterns.orvex.actionDataSource": an index of the launcher grid ("actionDataSource_index",
// the top-level entries with each folder's children inside) and one record per action or folder under its
// uid. The index is read whole; a record is read when its entry's action is first asked for.
//
// Several processes edit the suite at once. Every change is a read-modify-write under the suite's write
// transaction: the stored modification date is compared first and the index reloaded when another process
// moved it, the change is applied, and the record, the index and a new modification date are written
// together. So no process writes back a stale index, and every change (removals and reorders too) is seen
// by the others at their next unforced check.
//
// Locking: one recursive store lock guards the index and its maps. Delegates are told after the store lock
// is released, on the thread that made the change, walking a copy of the delegate list.
class KPActionDataSource : public Orvex::Object, public KPDataSource {
    ORVEX_OBJECT(KPActionDataSource, Orvex::Object)
public:
    static constexpr const char* suiteName = "group.61lanterns.orvex.actionDataSource";
    static constexpr const char* newActionsKey = "com.61lanterns.orvex.newActionsByUID";

    KPActionDataSource();
    ~KPActionDataSource() override;

    // Shared instance and storage.
    // The process's store: made once (thread-safe), loaded, given the shipped family contexts.
    static Orvex::RefPtr<KPActionDataSource> dataSource();
    static Orvex::RefPtr<Orvex::UserDefaults> userDefaults();
    static void synchronize();
    // Whether the legacy index file exists; its path (documents "Actions"/"index.actions").
    static bool needsMigrationToUserDefaults();
    static Orvex::String actionIndexFile();
    // The documents folder "Actions" of the legacy layout.
    static Orvex::String legacyActionsFolder();
    // Reloads the shared store and what depends on it after legacy files were put into the documents folder
    // (a restore, an upgrade): the contexts, the image files (replaced by the documents' "Images" when a
    // legacy index is there), the app directory, family contexts, icons, actions, the image holders of
    // the loaded actions and the usage records.
    static void migrateToUserDefaults();

    void load() override;
    bool loadActionIndex();
    // Reloads when forced or when the stored modification date moved; YES when it reloaded.
    bool loadActionIndex(bool force);
    bool loadActionIndexFromFile();
    void cacheActionEntries(const Orvex::RefPtr<Orvex::Array>& entries, bool cacheSlot);
    void store();
    void storeActionIndex();
    void storeActionIndexToUserDefaults();
    bool storeActionIndexToFile();
    bool storeActionIndexToFile(const Orvex::String& folder);
    void storeAction(const Orvex::RefPtr<KPActionBase>&) override;
    void storeActionToUserDefaults(const Orvex::RefPtr<KPActionBase>&);
    // The action or folder stored under the uid (legacy file first), or null.
    Orvex::RefPtr<KPActionBase> loadAction(const Orvex::String& uid) override;
    Orvex::RefPtr<KPActionBase> loadActionFromUserDefaults(const Orvex::String& uid);
    Orvex::RefPtr<Orvex::Array> loadActionsFromUserDefaults(const Orvex::String& key);
    // One record or a list of records as a list (actions get their load hook); null when nothing was read.
    static Orvex::RefPtr<Orvex::Array> loadActionsFromData(const Orvex::Data*);
    // Records already read from the legacy files just put into the documents folder, keyed by the uid
    // their file is named by: the next `load` takes each once instead of reading its file again, and
    // forgets the rest. Null forgets them.
    void offerReadLegacyRecords(const Orvex::Dictionary*);
    void removeStoredAction(const Orvex::RefPtr<KPActionBase>&);
    void removeStoredActionByUID(const Orvex::String& uid);
    void installBundledFamilyContexts();
    void refresh() override { }

    // What a listing shows of an entry: the display name and whether it is a folder; `found` is NO
    // when the entry has no record. A stored action or folder whose name shows as it is stored is read
    // as loading reads it, without making its objects; any other is loaded.
    struct Listing {
        bool found { false };
        bool isFolder { false };
        Orvex::String displayName;
    };
    Listing listingOfEntry(KPActionEntry&);

    // Lookups (null when nothing matches).
    Orvex::RefPtr<Orvex::Array> actionEntries() override;
    Orvex::RefPtr<Orvex::Array> allActionEntries() override;
    Orvex::RefPtr<Orvex::Array> allActionEntries(bool includeFolders);
    Orvex::RefPtr<KPActionEntry> actionEntryByUID(const Orvex::String& uid);
    Orvex::RefPtr<KPActionEntry> actionEntryByFolder(const KPActionBase* folder);
    Orvex::RefPtr<KPActionBase> actionByUID(const Orvex::String& uid) override;
    // What actionByUID answers for each uid, in their order, under one hold of the lock.
    std::vector<Orvex::RefPtr<KPActionBase>> actionsByUIDs(const std::vector<Orvex::String>& uids);
    Orvex::RefPtr<KPActionBase> actionByShortUID(const Orvex::String& shortUID);
    // How links and the host name an action or folder: by uid, else by short uid.
    Orvex::RefPtr<KPActionBase> actionByUIDOrShortUID(const Orvex::String& identifier);
    Orvex::RefPtr<KPActionBase> actionByNfcTagID(const Orvex::String& tagID);
    Orvex::RefPtr<Orvex::Dictionary> actionsBySlot() override;
    Orvex::RefPtr<KPActionBase> actionBySlot(int32_t slot, const KPActionBase* folder) override;
    int32_t slotForAction(const KPActionBase*) override;
    static Orvex::String getSlot(int32_t slot);
    static Orvex::String getSlotByAction(const KPActionBase*);

    // Editing.
    void addAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) override;
    // Every action or folder of the list (other elements are passed over) in one edit: all are stored,
    // or none when the edit fails. Answers whether they were.
    bool addActions(const Orvex::Array&, const KPActionBase* folder);
    // Actions and folders from outside (imported, installed) added like `addActions`, each keeping its
    // own slot while that is free in its place and else taking the first free slot from there, so that
    // none hides another.
    bool addImportedActions(const Orvex::Array&, const KPActionBase* folder);
    // Answers whether the change was stored: false when the edit failed (the store stayed busy past its
    // timeout), the action's changed variables then staying marked for the next write.
    bool updateAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) override;
    // Whether the suite holds the object's record as it would be written now, so that an update would
    // change nothing (a record kept elsewhere, or none, answers no).
    bool isStoredAsIs(const KPActionBase&);
    void removeAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) override;
    void moveAction(const Orvex::RefPtr<KPActionBase>&, int32_t slot, const KPActionBase* folder) override;
    // Slot keys ("%d") to entries: gives the entries of one level new slots.
    void applyReordering(const Orvex::RefPtr<Orvex::Dictionary>& reordering, const KPActionBase* folder) override;
    void updateActionWithUID(const Orvex::String& uid, const std::function<void(KPAction&)>& updateAction);
    void removeAllActions();
    // Adds the bundled sample actions beside the user's own; samples already in the store stay as they are.
    void installSampleActions();
    // Copies every file below the source (nested items land flat) into the destination folder.
    void copySampleData(const Orvex::String& actionsFolder, const Orvex::String& sampleActionsFolder);

    // Making objects.
    Orvex::RefPtr<KPAction> newAction();
    Orvex::RefPtr<KPActionFolder> newActionFolder();
    Orvex::RefPtr<KPAction> actionWithName(const Orvex::String& name, Orvex::RefPtr<KPActionIcon> icon, int32_t slot) override;
    KPSettings& settings();

    // Short identifiers.
    Orvex::String makeUniqueShortUID(const Orvex::String&);
    void makeUniqueShortUIDForAction(KPActionBase&);

    // Slots (a null folder is the top level).
    void calculateMaxSlotForFolder(const KPActionBase* folder);
    int32_t getMaxSlotForFolder(const KPActionBase* folder) override;
    int32_t freeSlotFromIndex(int32_t index, const KPActionBase* folder) override;
    Orvex::RefPtr<KPActionBase> actionFolderForAction(const KPActionBase*) override;

    // Families and tags.
    Orvex::RefPtr<Orvex::Set> families();
    // Reads the family of an entry or an action.
    void addFamily(const Orvex::Object*);
    Orvex::RefPtr<Orvex::Array> tags();

    // System actions: registered in this process, never stored.
    void registerSystemAction(const Orvex::RefPtr<KPAction>&);
    void unRegisterSystemAction(const KPAction*);
    bool isSystemAction(const KPAction*);
    Orvex::RefPtr<KPAction> loadSystemAction(const Orvex::String& fileName);

    // New-action marks, kept in the process's standard defaults.
    Orvex::RefPtr<Orvex::Dictionary> newActionsByUID();
    bool isNewAction(const Orvex::String& uid) override;
    void setNewAction(const Orvex::String& uid, bool newAction);

    // Delegates, held strongly when they are objects.
    void addDelegate(KPDataSourceDelegate*);
    void removeDelegate(KPDataSourceDelegate*);
    void actionAdded(const Orvex::RefPtr<Orvex::Object>&);
    void actionRemoved(const Orvex::RefPtr<Orvex::Object>&);
    void actionUpdated(const Orvex::RefPtr<Orvex::Object>&, bool scheduleChanged,
        const Orvex::RefPtr<Orvex::Object>& oldLocation, const Orvex::RefPtr<Orvex::Object>& newLocation);
    void actionIndexLoaded();

    int32_t maxSlot() const { return m_maxSlot; }
    std::optional<Orvex::Date> modificationDate() const;

private:
    class EditScope;
    struct DelegateHold {
        KPDataSourceDelegate* delegate { nullptr };
        Orvex::RefPtr<Orvex::Object> keepAlive;
    };

    // Runs a change of the index under the store lock and the suite's write transaction, reloading first
    // when another process changed the store; the modification date is written once at the end.
    // Answers whether the change was committed.
    bool performEdit(const std::function<void()>&);
    bool reloadIfChanged();
    void migrateLegacyIndex();
    std::optional<Orvex::Date> storedModificationDate();
    void resetIndex();
    void readIndexData(const Orvex::Data*);
    void writeModificationDate();
    KPActionEntry* folderEntry(const KPActionBase* folder);
    // Takes an entry out of the folder (else the top level) that holds it and forgets its identifiers;
    // `target` is that folder's entry (null for the top level), kept alive by `holder`.
    struct Detached {
        Orvex::RefPtr<KPActionEntry> holder;
        KPActionEntry* target { nullptr };
    };
    Detached detachEntry(const Orvex::RefPtr<KPActionEntry>&, const KPActionBase* folder, const Orvex::String& uid,
        const Orvex::String& shortUID);
    Orvex::RefPtr<KPActionEntry> holderOf(const Orvex::String& uid);
    void removeFromTopLevel(const Orvex::RefPtr<KPActionEntry>&, int32_t slot);
    void putAtTopLevel(const Orvex::RefPtr<KPActionEntry>&);
    void clearTopLevelSlotMap();
    void forgetShortUID(const Orvex::String& shortUID, const Orvex::String& uid);
    void calculateMaxSlotForEntry(KPActionEntry* folder);
    // Queues a delegate call for when the store lock is released (made at once when it is not held).
    void notify(std::function<void(KPActionDataSource&)>);
    void forEachDelegate(const std::function<void(KPDataSourceDelegate&)>&);
    static Orvex::RefPtr<Orvex::Data> recordData(const KPActionBase&);
    // Answers whether the stored index changed.
    bool writeActionIndex();
    static Orvex::RefPtr<KPActionBase> loadFirstActionFromFile(const Orvex::String& path);
    static Orvex::RefPtr<Orvex::Array> loadActionsFromValue(const Orvex::Value&);
    std::optional<Listing> listingOfStoredRecord(const Orvex::String& uid);
    static Orvex::String legacyRecordFile(const Orvex::String& uid);
    static Orvex::String legacyRecordFile(const Orvex::String& folder, const Orvex::String& uid);
    // A null folder: the record is known to have no legacy file.
    void removeStoredAction(const Orvex::RefPtr<KPActionBase>&, const Orvex::String& legacyFolder);
    void removeStoredActionByUID(const Orvex::String& uid, const Orvex::String& legacyFolder);
    static bool setAsideMigratedFolder(const Orvex::String& folder, const std::vector<Orvex::String>& migrated);
    void importSampleEntry(
        const Orvex::RefPtr<KPActionEntry>&, const Orvex::String& folder, const KPActionBase* target);
    // Gives an object that comes from outside a free slot of its place when its own is taken.
    void takeFreeSlot(KPActionBase&, const KPActionBase* place);

    std::recursive_mutex m_lock;
    std::recursive_mutex m_slotMapLock;
    std::mutex m_delegateLock;
    // Guards only the legacy record list: taken while an entry loads its record, so nothing else may be.
    std::mutex m_legacyLock;
    unsigned m_editDepth { 0 };
    bool m_inTransaction { false };
    bool m_dateDirty { false };
    bool m_indexDirty { false };
    bool m_newActionMarksDirty { false };
    std::vector<std::function<void(KPActionDataSource&)>> m_pendingNotifications;
    // The action variables that the edit's records carry over, marked as changed again when the edit
    // is not committed.
    std::vector<std::pair<Orvex::RefPtr<KPActionContext>, std::vector<Orvex::String>>> m_carriedVariables;

    int32_t m_maxSlot { -1 };
    Orvex::RefPtr<Orvex::Array> m_actions;
    Orvex::RefPtr<Orvex::Dictionary> m_actionsBySlot;
    Orvex::RefPtr<Orvex::Dictionary> m_actionsByUID;
    Orvex::RefPtr<Orvex::Dictionary> m_actionsByShortUID;
    Orvex::RefPtr<Orvex::Dictionary> m_systemActionsByUID;
    Orvex::RefPtr<Orvex::Dictionary> m_newActionsByUID;
    // The uids of the legacy record files found at the last index load, and the folder they were in.
    Orvex::RefPtr<Orvex::Dictionary> m_legacyRecordUIDs;
    Orvex::String m_legacyFolder;
    struct ReadLegacyRecords;
    std::unique_ptr<ReadLegacyRecords> m_readLegacyRecords;
    Orvex::RefPtr<Orvex::Set> m_families;
    std::vector<DelegateHold> m_delegates;
    std::optional<Orvex::Date> m_modificationDate;

public:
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
    void clearCachedData() override;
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
    // The image holders among the values of the stored actions' context chains, lists included.
    std::vector<Orvex::RefPtr<KPImageValueHolder>> imageValueHolders();

    // Copy, paste and share files.
    //
    // Actions, folders, tasks and workflows travel as the serializer's compact JSON of their records. The
    // pasteboard writers replace the whole general pasteboard; actions leave without their context, so
    // their "a:" variables stay here. Every reader is an import: actions come back without granted
    // access, asking before they run, not initialised, with a uid of the system's own shape, and outside
    // a family that is already in use here unless the caller keeps it.
    void copyAction(const Orvex::RefPtr<KPActionBase>&);
    void copyActions(const Orvex::Array&);
    void copyTask(const Orvex::RefPtr<KPTask>&);
    void copyTasks(const Orvex::Array&);
    void copyWorkflow(const Orvex::RefPtr<KPTasks>&);
    void copyActionLink(const KPActionBase&);
    void copyUniversalActionLink(const KPActionBase&);
    void copyActionLinkXCallbackURL(const KPActionBase&);
    bool canPasteAction() const;
    bool canPasteTask() const;
    bool canPasteTasks() const;
    bool canPasteWorkflow() const;
    // The pasted action keeps the uid it was copied with (adding it gives it a new one when that is
    // taken); its short identifier is made unique.
    Orvex::RefPtr<KPActionBase> pasteAction(bool keepFamily = false);
    Orvex::RefPtr<KPTask> pasteTask();
    Orvex::RefPtr<Orvex::Array> pasteTasks();
    // Always with a new uid.
    Orvex::RefPtr<KPTasks> pasteWorkflow();
    Orvex::Value loadActionFromData(const Orvex::Data*);
    Orvex::Value loadActionFromFile(const Orvex::String& path);
    Orvex::RefPtr<Orvex::Array> loadActionsFromFile(const Orvex::String& path);
    // A document named by a link: a file URL's file, or a download over https; null for any other link
    // (plain http is refused: a document read in the clear could have been changed on the way). Whether
    // a file link may be read at all is the caller's decision.
    Orvex::Value loadActionFromURL(const Orvex::URL*);
    Orvex::RefPtr<Orvex::Array> loadActionsFromURL(const Orvex::URL*);
    // The resets of an import, applied in place.
    void prepareImportedActions(const Orvex::Array&, bool keepFamily);
    // Whether some action of the store or a stored family context uses the family name.
    bool isFamilyInUse(const Orvex::String& family);
    Orvex::RefPtr<Orvex::Data> storeActionToData(const Orvex::Value& object);
    Orvex::RefPtr<Orvex::Data> storeActionsToData(const Orvex::Array&);
    bool storeAction(const Orvex::Value& object, const Orvex::String& path);
    bool storeActions(const Orvex::Array&, const Orvex::String& path);
    // The legacy record file in the documents folder "Actions".
    bool storeActionToFile(const Orvex::RefPtr<KPActionBase>&);
    static bool isActionFile(const Orvex::String& path);
    static bool isActionURL(const Orvex::URL*);
    // Share files in the temporary folder; the path, or null when writing failed. A name from the record
    // is made safe as one file name.
    static Orvex::String storeActionForShare(const KPAction&);
    static Orvex::String storeActionFolderForShare(const KPActionFolder&);
    static Orvex::String fileForActionID(const Orvex::String&);
    static Orvex::String fileForActionsID(const Orvex::String&);
    static Orvex::String fileForAction(const KPActionBase&);
    static Orvex::String fileForAction(const KPActionBase&, bool humanReadable);
    // Document files in and out of the store: the actions of an "action" or "actions" file added beside
    // the user's own (null when the file cannot be read); an action (uid or short identifier) written
    // as a share file with its uid, a folder as the list of its children.
    Orvex::RefPtr<Orvex::Array> importActionsFromFile(const Orvex::String& path, bool keepFamily = false);
    bool exportAction(const Orvex::String& identifier, const Orvex::String& path);
    // The same readers without the import resets, for the store's own records.
    Orvex::Value readActionFromData(const Orvex::Data*);
    Orvex::RefPtr<Orvex::Array> readActionsFromFile(const Orvex::String& path);
};
