#pragma once

#include "model/KPDataSource.h"
#include "runtime/Object.h"
#include <cstdint>
#include <mutex>
#include <vector>

class KPActionDataSource;

inline constexpr const char* ACTION_UID_ADD_FAVORITE = "$$addFavorite$$";

// A launcher grid's source that shows the favorites of a domain: slot n is the n-th favorite, at most
// `maxCount` of them, optionally followed by the "Add Favorite" tile. A domain other than the default
// shows its own ranking once it has a pin, else the default's. Whatever changes actions goes to the store,
// so a reorder in a favorites grid moves the launcher's slots, never the favorites order.
class KPFavoritesActionDataSource final : public Orvex::Object, public KPDataSource {
    ORVEX_OBJECT(KPFavoritesActionDataSource, Orvex::Object)
public:
    explicit KPFavoritesActionDataSource(Orvex::String domain = {}, Orvex::RefPtr<KPActionDataSource> store = nullptr);
    ~KPFavoritesActionDataSource() override;
    static Orvex::RefPtr<KPFavoritesActionDataSource> sourceWithDomain(const Orvex::String&);

    const Orvex::String& domain() const { return m_domain; }
    uint32_t maxCount() const { return m_maxCount; }
    void setMaxCount(uint32_t count) { m_maxCount = count; }
    bool showAddFavoriteAction() const { return m_showAddFavoriteAction; }
    void setShowAddFavoriteAction(bool show) { m_showAddFavoriteAction = show; }
    // The shown list as the last refresh made it: favorites, then the tile when shown.
    std::vector<Orvex::RefPtr<KPAction>> favorites() const;
    // Whether the last refresh made a list.
    bool hasRefreshed() const;
    // A new "Add Favorite" tile: never stored.
    static Orvex::RefPtr<KPAction> makeAddFavoriteAction();

    // KPDataSource
    Orvex::RefPtr<Orvex::Array> actionEntries() override { return nullptr; }
    Orvex::RefPtr<Orvex::Array> allActionEntries() override { return nullptr; }
    Orvex::RefPtr<KPActionBase> actionBySlot(int32_t slot, const KPActionBase* folder) override;
    Orvex::RefPtr<KPActionBase> actionByUID(const Orvex::String& uid) override;
    int32_t slotForAction(const KPActionBase*) override;
    Orvex::RefPtr<KPAction> actionWithName(const Orvex::String& name, Orvex::RefPtr<KPActionIcon>, int32_t slot) override;
    void addAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) override;
    void removeAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) override;
    bool updateAction(const Orvex::RefPtr<KPActionBase>&, const KPActionBase* folder) override;
    void moveAction(const Orvex::RefPtr<KPActionBase>&, int32_t slot, const KPActionBase* folder) override;
    int32_t freeSlotFromIndex(int32_t, const KPActionBase*) override { return 0; }
    Orvex::RefPtr<KPActionBase> actionFolderForAction(const KPActionBase*) override;
    bool isNewAction(const Orvex::String& uid) override;
    void load() override;
    void storeAction(const Orvex::RefPtr<KPActionBase>&) override;
    Orvex::RefPtr<KPActionBase> loadAction(const Orvex::String& uid) override;
    void refresh() override;
    void clearCachedData() override;
    int32_t getMaxSlotForFolder(const KPActionBase*) override;
    void applyReordering(const Orvex::RefPtr<Orvex::Dictionary>&, const KPActionBase* folder) override;
    Orvex::RefPtr<Orvex::Dictionary> actionsBySlot() override;

private:
    KPActionDataSource& store();

    Orvex::String m_domain;
    Orvex::RefPtr<KPActionDataSource> m_store;
    uint32_t m_maxCount { 8 };
    bool m_showAddFavoriteAction { false };
    // Replaced whole at each refresh; the scheduler's thread reads it.
    mutable std::mutex m_lock;
    std::vector<Orvex::RefPtr<KPAction>> m_favorites;
    bool m_refreshed { false };
};
