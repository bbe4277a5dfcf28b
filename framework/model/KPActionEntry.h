#pragma once

#include "model/KPSerializable.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <cstdint>
#include <mutex>
#include <vector>

class KPActionBase;
class KPActionDataSource;

// One element of the action store's index: a top-level action, a folder with its children, or a child
// of a folder. It carries what lists and lookups need without loading the action, and loads the action
// from the store the first time it is asked for. Entries are equal when their action uids are.
//
// The child list and the slot map (children by the "%d" text of their slot) are guarded by the entry's
// own recursive lock, as is setting the loaded action (the record itself is read without it); the plain
// field accessors take no lock.
class KPActionEntry final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPActionEntry, Orvex::Object)
public:
    KPActionEntry();
    ~KPActionEntry() override;

    static Orvex::RefPtr<KPActionEntry> entryWithAction(const Orvex::RefPtr<KPActionBase>& action,
        Orvex::RefPtr<Orvex::Array> childEntries, KPActionDataSource* dataSource);
    void initWithAction(const Orvex::RefPtr<KPActionBase>& action, KPActionDataSource* dataSource);

    // The held action, else the store's (kept once found; a missing record is asked for again next time).
    Orvex::RefPtr<KPActionBase> action();
    // The held action, never loaded: null until the entry has one.
    Orvex::RefPtr<KPActionBase> loadedAction() const;
    void setAction(Orvex::RefPtr<KPActionBase>);
    // The action of the child at the slot, or null.
    Orvex::RefPtr<KPActionBase> actionBySlot(int32_t slot);
    // The children by slot key, rebuilt when its size differs from the child list's.
    Orvex::RefPtr<Orvex::Dictionary> actionsBySlot();
    void setActionsBySlot(Orvex::RefPtr<Orvex::Dictionary>);

    // The children of a folder; null when the entry never had a child list.
    Orvex::RefPtr<Orvex::Array> actionEntries() const;
    Orvex::RefPtr<Orvex::Array> mutableActionEntries() const { return actionEntries(); }
    void setActionEntries(Orvex::RefPtr<Orvex::Array>);
    void addActionEntry(const Orvex::RefPtr<KPActionEntry>&);
    // Removes every child with the same uid.
    void removeActionEntry(const Orvex::RefPtr<KPActionEntry>&);
    // Replaces the child that holds the slot (if any) by the given one.
    void updateActionEntry(const Orvex::RefPtr<KPActionEntry>&, int32_t slot);

    // Whether the action accepts one of the type identifiers, by the entry's accepted kinds alone.
    bool isAvailableForUTIs(const std::vector<Orvex::String>& utis) const;

    // Tells a held action's context to drop what it cached; never loads the action.
    void clearCachedData();

    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToEntry(const KPActionEntry*) const;
    size_t hash() const override;

    Orvex::RefPtr<KPActionDataSource> dataSource() const;
    void setDataSource(KPActionDataSource*);
    const Orvex::String& actionUID() const { return m_actionUID; }
    void setActionUID(Orvex::String uid) { m_actionUID = std::move(uid); }
    const Orvex::String& actionShortUID() const { return m_actionShortUID; }
    void setActionShortUID(Orvex::String shortUID) { m_actionShortUID = std::move(shortUID); }
    int32_t actionSlot() const { return m_actionSlot; }
    void setActionSlot(int32_t slot) { m_actionSlot = slot; }
    // -1 when not yet computed.
    int32_t maxSlot() const { return m_maxSlot; }
    void setMaxSlot(int32_t slot) { m_maxSlot = slot; }
    const Orvex::String& acceptFileExtensions() const { return m_acceptFileExtensions; }
    void setAcceptFileExtensions(Orvex::String kinds) { m_acceptFileExtensions = std::move(kinds); }
    bool scheduled() const { return m_scheduled; }
    void setScheduled(bool value) { m_scheduled = value; }
    bool hasLocation() const { return m_hasLocation; }
    void setHasLocation(bool value) { m_hasLocation = value; }
    const Orvex::String& family() const { return m_family; }
    void setFamily(Orvex::String family) { m_family = std::move(family); }
    const Orvex::String& tags() const { return m_tags; }
    void setTags(Orvex::String tags) { m_tags = std::move(tags); }
    const Orvex::String& badgeText() const { return m_badgeText; }
    void setBadgeText(Orvex::String text) { m_badgeText = std::move(text); }
    const Orvex::String& nfcTagID() const { return m_nfcTagID; }
    void setNfcTagID(Orvex::String tagID) { m_nfcTagID = std::move(tagID); }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

    static Orvex::String slotKey(int32_t slot);

private:
    void putInSlotMap(const Orvex::RefPtr<KPActionEntry>&);

    mutable std::recursive_mutex m_lock;
    Orvex::RefPtr<Orvex::Dictionary> m_actionsBySlot;
    Orvex::RefPtr<KPActionBase> m_action;
    bool m_scheduled { false };
    bool m_hasLocation { false };
    int32_t m_actionSlot { 0 };
    int32_t m_maxSlot { 0 };
    Orvex::WeakPtr<KPActionDataSource> m_dataSource;
    Orvex::String m_actionUID;
    Orvex::String m_actionShortUID;
    Orvex::String m_acceptFileExtensions;
    Orvex::String m_family;
    Orvex::String m_tags;
    Orvex::String m_badgeText;
    Orvex::RefPtr<Orvex::Array> m_actionEntries;
    Orvex::String m_nfcTagID;
};
