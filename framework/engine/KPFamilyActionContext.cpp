/*
 * Gives actions of one family a shared set of variables. A context finds its action by uid through
 * a registered lookup, reads the action's family and hands variable access to the one managed
 * context cached for that family; without a family it uses its own store. Managed contexts are
 * loaded on first use, from a family file if there is one and else from user defaults, and dirty
 * ones are stored back when a run ends or cached data is cleared. Each context remembers its
 * answer until the scope generation changes or its action goes away.
 */
#include "engine/KPFamilyActionContext.h"

#include "defaults/UserDefaults.h"
#include "engine/KPSystemActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <atomic>
#include <unordered_map>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFamilyActionContext)

namespace {

std::atomic<KPFamilyActionContext::ActionLookup> s_actionLookup { nullptr };

// The lock is recursive because it stays held while a context is loaded, so the same thread may
// enter again.
struct ManagedContexts {
    std::recursive_mutex mutex;
    std::unordered_map<String, RefPtr<KPActionContext>> byFamily;
};

ManagedContexts& managedContexts()
{
    static ManagedContexts cache;
    return cache;
}

String actionsFolder()
{
    String folder = Paths::join(Paths::documentsFolder(), "Actions");
    FileSystem::createDirectory(folder);
    return folder;
}

// Data that throws while being read is logged and answered with null, which callers treat as
// nothing stored.
RefPtr<KPActionContext> rebuild(const Data& data)
{
    try {
        return KPJSONSerializer().deSerializeFromNSData(&data).asRef<KPActionContext>();
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
}

} // namespace

KPFamilyActionContext::KPFamilyActionContext()
{
    setRedirectsStore();
}

KPFamilyActionContext::~KPFamilyActionContext() = default;

void KPFamilyActionContext::setActionLookup(ActionLookup lookup)
{
    s_actionLookup.store(lookup);
}

RefPtr<Object> KPFamilyActionContext::actionByUID(const String& uid)
{
    // Until a lookup is registered, and for an empty uid, no action is found.
    ActionLookup lookup = s_actionLookup.load();
    return lookup && !uid.isEmpty() ? lookup(uid) : nullptr;
}

String KPFamilyActionContext::actionUID() const
{
    std::lock_guard lock(m_actionLock);
    return m_actionUID;
}

void KPFamilyActionContext::setActionUID(const String& uid)
{
    std::lock_guard lock(m_actionLock);
    // All that was derived from the old uid goes with it under one lock: the action, the managed
    // context and the published answer that this context uses its own store.
    m_actionUID = uid;
    m_action.clear();
    m_managed = nullptr;
    m_managedGeneration = 0;
    publishOwnStore(0);
}

void KPFamilyActionContext::clearCachedAction()
{
    std::lock_guard lock(m_actionLock);
    m_action.clear();
    m_managed = nullptr;
    m_managedGeneration = 0;
    publishOwnStore(0);
}

RefPtr<Object> KPFamilyActionContext::action() const
{
    String uid;
    {
        std::lock_guard lock(m_actionLock);
        // The action is held weakly, so this context does not keep it alive; once it is gone the
        // lookup runs again.
        if (auto cached = m_action.strongRef())
            return cached;
        uid = m_actionUID;
    }
    // The lookup runs with the lock released, since it is registered code that may take locks or
    // come back to this context.
    RefPtr<Object> found = actionByUID(uid);
    if (found) {
        std::lock_guard lock(m_actionLock);
        m_action = found;
    }
    return found;
}

String KPFamilyActionContext::actionFamily() const
{
    return familyOf(action());
}

String KPFamilyActionContext::familyOf(const RefPtr<Object>& action)
{
    // A null action, or one without the key, has a null family, which leads to the context's own
    // store.
    if (!action)
        return {};
    try {
        return Value(action).valueForKey("family").string();
    } catch (const Exception&) {
        return {};
    }
}

RefPtr<KPActionContext> KPFamilyActionContext::managedContext() const
{
    // Read before the lookup: if scopes are invalidated meanwhile, the answer is kept under the
    // older generation and the next call looks again.
    uint64_t generation = scopeGeneration();
    {
        std::lock_guard lock(m_actionLock);
        // A null managed context is a valid kept answer too, meaning no family, so the generation
        // decides and not the pointer.
        if (m_managedGeneration == generation && m_action.mayBeAlive())
            return m_managed;
    }
    RefPtr<Object> found = action();
    auto managed = managedContextForActionFamily(familyOf(found));
    std::lock_guard lock(m_actionLock);
    // Kept only while the action it came from lives: a store that loads the action again may give
    // it another family.
    if (found && m_action.strongRef() == found) {
        m_managed = managed;
        m_managedGeneration = generation;
        publishOwnStore(managed ? 0 : generation);
    }
    return managed;
}

// Publishes, for readers that do not take the lock, that this context uses its own store in the
// given generation; 0 withdraws that. Callers here hold m_actionLock, which guards the list of
// links.
void KPFamilyActionContext::publishOwnStore(uint64_t generation) const
{
    if (generation) {
        RefPtr<WeakLink> link(const_cast<WeakLink*>(m_action.link()));
        // The published pointer is raw, so links that were ever published are kept here; a reader
        // may still hold an older one.
        if (link && (m_publishedLinks.empty() || m_publishedLinks.back() != link))
            m_publishedLinks.push_back(link);
        m_ownStoreLink.store(link.get(), std::memory_order_release);
    }
    // Stored after the link with release order, so a reader that acquires this generation also
    // sees the link belonging to it.
    m_ownStoreGeneration.store(generation, std::memory_order_release);
}

RefPtr<KPActionContext> KPFamilyActionContext::variablesOwner() const
{
    if (auto managed = managedContext())
        return managed;
    return KPActionContext::variablesOwner();
}

RefPtr<KPActionContext> KPFamilyActionContext::otherStoreOwner() const
{
    return managedContext();
}

RefPtr<KPActionContext> KPFamilyActionContext::parentContext() const
{
    return KPSystemActionContext::instance();
}

bool KPFamilyActionContext::isFamilyVariable(const String& name)
{
    return KPMacroSyntax::scopeKindOf(name.view()) == ScopeKind::Family;
}

void KPFamilyActionContext::performEnded()
{
    KPActionContext::performEnded();
    storeManagedContext();
}

void KPFamilyActionContext::clearCachedData()
{
    KPActionContext::clearCachedData();
    storeManagedContext();
}

void KPFamilyActionContext::storeManagedContext() const
{
    String family = actionFamily();
    // This loads the managed context if it is not cached yet. An empty family gives null, and
    // nothing is stored.
    storeManagedContextForActionFamily(family, managedContextForActionFamily(family).get());
}

void KPFamilyActionContext::storeManagedContextForActionFamily(const String& family, KPActionContext* managed)
{
    if (managed && managed->dirty())
        storeToUserDefaults(*managed, family);
}

void KPFamilyActionContext::storeToUserDefaults(KPActionContext& context, const String& family)
{
    context.storeMergedToUserDefaults(userDefaultsKey(family));
}

// With no defaults, no entry or unreadable data the context stays as it was, which for a new one
// means empty.
void KPFamilyActionContext::loadFromUserDefaults(KPActionContext& context, const String& family)
{
    auto defaults = userDefaults();
    auto data = defaults ? defaults->dataForKey(userDefaultsKey(family)) : nullptr;
    if (!data)
        return;
    auto stored = rebuild(*data);
    if (!stored)
        return;
    // Copies are taken so that the context can change its variables apart from the rebuilt object.
    // The value holders are set up last, from the variables now in place.
    context.setVariables(stored->variables()->mutableCopy());
    if (auto timestamps = stored->variableTimestamps())
        context.setVariableTimestamps(timestamps->mutableCopy());
    context.initValueHolders();
}

RefPtr<KPActionContext> KPFamilyActionContext::managedContextForActionFamily(const String& family)
{
    if (family.isEmpty())
        return nullptr;
    auto& cache = managedContexts();
    // Held through loading as well, so two threads that ask for a family at once get the same
    // context and not two that drift apart.
    std::lock_guard lock(cache.mutex);
    auto found = cache.byFamily.find(family);
    if (found != cache.byFamily.end())
        return found->second;

    RefPtr<KPActionContext> managed;
    // A family file goes before user defaults: its variables are moved there and the file is
    // removed, so later launches load from defaults.
    String legacy = familyContextFile(family);
    if (!legacy.isNull() && FileSystem::fileExists(legacy)) {
        if (auto data = FileSystem::readFile(legacy))
            managed = rebuild(*data);
        if (managed) {
            managed->initValueHolders();
            // Marked dirty and wholly changed before the merging store, so the variables from the
            // file count as changes.
            managed->setDirty(true);
            managed->markAllVariablesChanged();
            storeToUserDefaults(*managed, family);
        }
        FileSystem::removeItem(legacy);
    }
    if (!managed) {
        managed = make<KPActionContext>();
        loadFromUserDefaults(*managed, family);
    }
    // Kept even when nothing was stored for the family, so that its first variables already have
    // one shared home.
    cache.byFamily[family] = managed;
    return managed;
}

// Drops the cached contexts without storing them, so changes to be kept must be stored beforehand.
// Scopes are invalidated after the cache is emptied; the other order would let a context pick up
// an old entry under the new generation.
void KPFamilyActionContext::reset()
{
    {
        auto& cache = managedContexts();
        std::lock_guard lock(cache.mutex);
        cache.byFamily.clear();
    }
    invalidateScopes();
}

void KPFamilyActionContext::loadFamilyContextsFromFolder()
{
    auto entries = FileSystem::subpathsOfDirectory(actionsFolder());
    if (!entries)
        return;
    for (const auto& entry : *entries) {
        // Only files directly in the folder count, not those in subfolders.
        if (entry.contains("/") || !isFamilyContextFile(entry))
            continue;
        // Called for its effect of moving the file's variables over and caching them. The family
        // is the name without dot and extension: 12 characters with an extension of 3 keep the
        // first 12 - 3 - 1 = 8.
        managedContextForActionFamily(entry.substring(0, entry.length() - KPMacroSyntax::extensionOf(entry).length() - 1));
    }
}

bool KPFamilyActionContext::isFamilyContextFile(const String& path)
{
    return KPMacroSyntax::extensionOf(path).equalsIgnoringCase(EXT_FAMILY_CONTEXT);
}

// Null makes the loader skip the file step; the family still works from user defaults.
String KPFamilyActionContext::familyContextFile(const String& family)
{
    String name = family + "." + EXT_FAMILY_CONTEXT;
    // Family names come from stored actions: one that could leave the folder names no file.
    if (family.isEmpty() || !Paths::isPlainFileName(name) || family.startsWith("."))
        return {};
    return Paths::join(actionsFolder(), name);
}

String KPFamilyActionContext::userDefaultsKey(const String& family)
{
    return ACTION_CONTEXT_USER_DEFAULTS_KEY_FAMILY + family;
}

RefPtr<Array> KPFamilyActionContext::listFamilyContextsInUserDefauls()
{
    auto families = Array::create();
    auto defaults = userDefaults();
    if (!defaults)
        return families;
    String prefix = ACTION_CONTEXT_USER_DEFAULTS_KEY_FAMILY;
    for (const auto& key : defaults->allKeys()) {
        // Undoes userDefaultsKey: what follows the prefix is the family.
        if (key.startsWith(prefix))
            families->append(key.substring(prefix.length()));
    }
    return families;
}

bool KPFamilyActionContext::isInUserDefaults(const String& family)
{
    auto defaults = userDefaults();
    // Tests only that an entry exists, not that a context can be rebuilt from it.
    return defaults && defaults->objectForKey(userDefaultsKey(family));
}
