#pragma once

#include "engine/KPActionContext.h"
#include "runtime/WeakPtr.h"
#include <atomic>
#include <vector>

// The "f:" scope shared by the actions of one family (actions with the same family name). The variables
// live in one plain context per family, the managed context, kept in the contexts' defaults suite under
// "$familyActionContext" + family; an action without a family keeps its "f:" names in memory only.
// Modification times are recorded on this object. Its parent is always the current system context.
class KPFamilyActionContext final : public KPActionContext {
    ORVEX_OBJECT(KPFamilyActionContext, KPActionContext)
public:
    KPFamilyActionContext();
    ~KPFamilyActionContext() override;

    // How the family context finds an action by uid: the action store registers its lookup here.
    using ActionLookup = Orvex::RefPtr<Orvex::Object> (*)(const Orvex::String& uid);
    static void setActionLookup(ActionLookup);
    static Orvex::RefPtr<Orvex::Object> actionByUID(const Orvex::String& uid);

    Orvex::String actionUID() const;
    void setActionUID(const Orvex::String&);
    void clearCachedAction();
    // The cached action, else the store's action with the uid (then cached weakly).
    Orvex::RefPtr<Orvex::Object> action() const;
    Orvex::String actionFamily() const;
    Orvex::RefPtr<KPActionContext> managedContext() const;

    // The family's managed context when there is one, else this context.
    Orvex::RefPtr<KPActionContext> variablesOwner() const override;
    Orvex::RefPtr<KPActionContext> otherStoreOwner() const override;
    // Read at every lookup that passes this scope, with no lock: inline, so that the chain's lookups,
    // which know this class, need no call.
    bool keepsOwnStore() const override
    {
        uint64_t generation = m_ownStoreGeneration.load(std::memory_order_acquire);
        if (!generation || generation != scopeGeneration())
            return false;
        const Orvex::WeakLink* link = m_ownStoreLink.load(std::memory_order_acquire);
        return link && link->isAlive();
    }
    Orvex::RefPtr<KPActionContext> parentContext() const override;

    // Whether the name's scope prefix is "f".
    static bool isFamilyVariable(const Orvex::String& name);
    ScopeKind servedScope() const override { return ScopeKind::Family; }
    bool trackVariableModifications() const override { return true; }
    void performEnded() override;
    void clearCachedData() override;

    void storeManagedContext() const;
    static void storeManagedContextForActionFamily(const Orvex::String& family, KPActionContext* managedContext);
    static void storeToUserDefaults(KPActionContext&, const Orvex::String& family);
    static void loadFromUserDefaults(KPActionContext&, const Orvex::String& family);
    // The family's managed context (cached per process), migrated from a legacy file or loaded from the
    // suite; null for an empty name.
    static Orvex::RefPtr<KPActionContext> managedContextForActionFamily(const Orvex::String& family);
    // Forgets every cached managed context, so that the next use reads the suite again.
    static void reset();
    static void loadFamilyContextsFromFolder();
    static bool isFamilyContextFile(const Orvex::String& path);
    // The legacy file of a family in the actions folder; null for a name that cannot name a file.
    static Orvex::String familyContextFile(const Orvex::String& family);
    static Orvex::String userDefaultsKey(const Orvex::String& family);
    static Orvex::RefPtr<Orvex::Array> listFamilyContextsInUserDefauls();
    static bool isInUserDefaults(const Orvex::String& family);

private:
    static Orvex::String familyOf(const Orvex::RefPtr<Orvex::Object>& action);

    mutable std::mutex m_actionLock;
    Orvex::String m_actionUID;
    mutable Orvex::WeakPtr<Orvex::Object> m_action;
    // The managed context found for the cached action, valid while the action lives and the scope
    // generation has not moved (a family renamed, the cache reset).
    mutable Orvex::RefPtr<KPActionContext> m_managed;
    mutable uint64_t m_managedGeneration { 0 };

    // The same answer, when it is this scope's own store, for lookups that take no lock: the scope
    // generation it holds for (0: none) and the weak link of the action it came from. Written under
    // m_actionLock; the links published stay alive with this scope, as a lookup may still read one.
    void publishOwnStore(uint64_t generation) const;
    mutable std::atomic<uint64_t> m_ownStoreGeneration { 0 };
    mutable std::atomic<const Orvex::WeakLink*> m_ownStoreLink { nullptr };
    mutable std::vector<Orvex::RefPtr<Orvex::WeakLink>> m_publishedLinks;
};
