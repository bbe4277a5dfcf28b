#pragma once

#include "runtime/Array.h"
#include "runtime/Date.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include "runtime/Set.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Data;
class UserDefaults;
} // namespace Orvex

class KPAction;
class KPActionBase;
class KPActionEntry;
class KPActionFolder;
class KPActionIcon;
class KPDataSourceDelegate;
class KPSettings;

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
class KPActionDataSource : public Orvex::Object {
    ORVEX_OBJECT(KPActionDataSource, Orvex::Object)
public:
    static constexpr const char* suiteName = "group.61lanterns.orvex.actionDataSource";
    static constexpr const char* indexKey = "actionDataSource_index";
    static constexpr const char* modificationDateKey = "actionDataSource_modificationDate";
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
    // Reloads the shared store and what depends on it after legacy files were put into the documents folder.
    static void migrateToUserDefaults();

    void load();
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
    void storeAction(const Orvex::RefPtr<KPActionBase>&);
    void storeActionToUserDefaults(const Orvex::RefPtr<KPActionBase>&);
    // The action or folder stored under the uid (legacy file first), or null.
    virtual Orvex::RefPtr<KPActionBase> loadAction(const Orvex::String& uid);
    Orvex::RefPtr<KPActionBase> loadActionFromUserDefaults(const Orvex::String& uid);
    Orvex::RefPtr<Orvex::Array> loadActionsFromUserDefaults(const Orvex::String& key);
    // One record or a list of records as a list (actions get their load hook); null when nothing was read.
    static Orvex::RefPtr<Orvex::Array> loadActionsFromData(const Orvex::Data*);
    void removeStoredAction(const Orvex::RefPtr<KPActionBase>&);
    void removeStoredActionByUID(const Orvex::String& uid);
    void installBundledFamilyContexts();
    void refresh() { }

    // Lookups (null when nothing matches).
    Orvex::RefPtr<Orvex::Array> actionEntries();
    Orvex::RefPtr<Orvex::Array> allActionEntries();
    Orvex::RefPtr<Orvex::Array> allActionEntries(bool includeFolders);
    Orvex::RefPtr<KPActionEntry> actionEntryByUID(const Orvex::String& uid);
    Orvex::RefPtr<KPActionEntry> actionEntryByFolder(const KPActionBase* folder);
    Orvex::RefPtr<KPActionBase> actionByUID(const Orvex::String& uid);
    Orvex::RefPtr<KPActionBase> actionByShortUID(const Orvex::String& shortUID);
    Orvex::RefPtr<KPActionBase> actionByNfcTagID(const Orvex::String& tagID);
    Orvex::RefPtr<Orvex::Dictionary> actionsBySlot();
    Orvex::RefPtr<KPActionBase> actionBySlot(int32_t slot, const KPActionBase* folder);
    int32_t slotForAction(const KPActionBase*) const;
    static Orvex::String getSlot(int32_t slot);
    static Orvex::String getSlotByAction(const KPActionBase*);

    // Editing.
    void addAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder);
    void updateAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder);
    void removeAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder);
    void moveAction(const Orvex::RefPtr<KPActionBase>&, int32_t slot, const KPActionBase* folder);
    // Slot keys ("%d") to entries: gives the entries of one level new slots.
    void applyReordering(const Orvex::RefPtr<Orvex::Dictionary>& reordering, const KPActionBase* folder);
    void updateActionWithUID(const Orvex::String& uid, const std::function<void(KPAction&)>& updateAction);
    void removeAllActions();
    // Adds the bundled sample actions beside the user's own; samples already in the store stay as they are.
    void installSampleActions();
    // Copies every file below the source (nested items land flat) into the destination folder.
    void copySampleData(const Orvex::String& actionsFolder, const Orvex::String& sampleActionsFolder);

    // Making objects.
    Orvex::RefPtr<KPAction> newAction();
    Orvex::RefPtr<KPActionFolder> newActionFolder();
    Orvex::RefPtr<KPAction> actionWithName(const Orvex::String& name, Orvex::RefPtr<KPActionIcon> icon, int32_t slot);
    KPSettings& settings();

    // Short identifiers.
    Orvex::String makeUniqueShortUID(const Orvex::String&);
    void makeUniqueShortUIDForAction(KPActionBase&);

    // Slots (a null folder is the top level).
    void calculateMaxSlotForFolder(const KPActionBase* folder);
    int32_t getMaxSlotForFolder(const KPActionBase* folder);
    int32_t freeSlotFromIndex(int32_t index, const KPActionBase* folder);
    Orvex::RefPtr<KPActionBase> actionFolderForAction(const KPActionBase*);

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
    bool isNewAction(const Orvex::String& uid);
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
    void performEdit(const std::function<void()>&);
    bool reloadIfChanged();
    void migrateLegacyIndex();
    std::optional<Orvex::Date> storedModificationDate();
    void resetIndex();
    void readIndexData(const Orvex::Data*);
    void writeModificationDate();
    KPActionEntry* folderEntry(const KPActionBase* folder);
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
    static Orvex::RefPtr<KPActionBase> loadFirstActionFromFile(const Orvex::String& path);
    static Orvex::String legacyRecordFile(const Orvex::String& uid);
    void importSampleEntry(
        const Orvex::RefPtr<KPActionEntry>&, const Orvex::String& folder, const KPActionBase* target);

    std::recursive_mutex m_lock;
    std::recursive_mutex m_slotMapLock;
    std::mutex m_delegateLock;
    unsigned m_editDepth { 0 };
    bool m_inTransaction { false };
    bool m_dateDirty { false };
    std::vector<std::function<void(KPActionDataSource&)>> m_pendingNotifications;

    int32_t m_maxSlot { -1 };
    Orvex::RefPtr<Orvex::Array> m_actions;
    Orvex::RefPtr<Orvex::Dictionary> m_actionsBySlot;
    Orvex::RefPtr<Orvex::Dictionary> m_actionsByUID;
    Orvex::RefPtr<Orvex::Dictionary> m_actionsByShortUID;
    Orvex::RefPtr<Orvex::Dictionary> m_systemActionsByUID;
    Orvex::RefPtr<Orvex::Dictionary> m_newActionsByUID;
    Orvex::RefPtr<Orvex::Set> m_families;
    std::vector<DelegateHold> m_delegates;
    std::optional<Orvex::Date> m_modificationDate;

public:
    // Store folders and clean-up: added by the folders work in KPActionDataSourceFolders.cpp.
};
