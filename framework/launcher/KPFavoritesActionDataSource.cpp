/*
 * Serves a ranked, capped list of favorites as numbered slots and leaves the actions themselves to
 * a backing store. A refresh builds the list for the domain and swaps it in under m_lock; the slot
 * lookups then work on copies of that snapshot. Until the first refresh the list is empty, so slot
 * lookups find nothing. Calls that change or load actions are passed on to the store, and the
 * list's order and membership change only at another refresh.
 */
#include "launcher/KPFavoritesActionDataSource.h"

#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFavoritesActionDataSource, )

KPFavoritesActionDataSource::KPFavoritesActionDataSource(String domain, RefPtr<KPActionDataSource> store)
    : m_domain(std::move(domain))
    , m_store(std::move(store))
{
}

KPFavoritesActionDataSource::~KPFavoritesActionDataSource() = default;

RefPtr<KPFavoritesActionDataSource> KPFavoritesActionDataSource::sourceWithDomain(const String& domain)
{
    return make<KPFavoritesActionDataSource>(domain);
}

KPActionDataSource& KPFavoritesActionDataSource::store()
{
    // A store given to the constructor is kept. Otherwise it is fetched on first use, so a source
    // made by sourceWithDomain holds none until a call needs it.
    if (!m_store)
        m_store = KPActionDataSource::dataSource();
    return *m_store;
}

RefPtr<KPAction> KPFavoritesActionDataSource::makeAddFavoriteAction()
{
    auto icon = KPCustomActionIcon::iconWithFileName("746-plus-circle", Color::create(1.0 / 3, 1.0 / 3, 1.0 / 3), Color::create(0, 0, 0, 0));
    icon->setFlat(true);
    return KPAction::actionWithUid(ACTION_UID_ADD_FAVORITE, "Add Favorite", icon, -1);
}

std::vector<RefPtr<KPAction>> KPFavoritesActionDataSource::favorites() const
{
    // Hands out a copy, so callers can walk it unlocked while a refresh replaces the member. The
    // mutex is not recursive: calling this with m_lock held would deadlock.
    std::lock_guard lock(m_lock);
    return m_favorites;
}

bool KPFavoritesActionDataSource::hasRefreshed() const
{
    std::lock_guard lock(m_lock);
    return m_refreshed;
}

void KPFavoritesActionDataSource::refresh()
{
    store().loadActionIndex(false);
    auto ranking = KPFavoritesDataSource::favoritesDataSource();
    ranking->loadActionUsages();
    String domain = m_domain;
    // Pins are counted only for a named domain other than the default; an empty one is passed on
    // as it is. The fallback changes the local copy, not m_domain, so a pin added later counts at
    // the next refresh.
    if (!domain.isEmpty() && domain != SHARED_FAVORITES_DOMAIN_DEFAULT
        && KPSharedFavorites::sharedFavorites(domain)->pinnedFavorites()->count() == 0)
        domain = SHARED_FAVORITES_DOMAIN_DEFAULT;
    auto list = ranking->getFavoritesForDomain(domain)->favorites();
    // The cap comes before the tile, which is therefore not counted: 12 favorites with a cap of 8
    // and the tile shown give 9 entries.
    if (list.size() > m_maxCount)
        list.resize(m_maxCount);
    if (m_showAddFavoriteAction)
        list.push_back(makeAddFavoriteAction());
    // The list is built in a local, so readers wait only for the swap and not for the loading
    // above.
    std::lock_guard lock(m_lock);
    m_favorites = std::move(list);
    m_refreshed = true;
}

RefPtr<KPActionBase> KPFavoritesActionDataSource::actionBySlot(int32_t slot, const KPActionBase*)
{
    // One copy serves both the bounds check and the access, so a refresh in between cannot shorten
    // it. The uid is then looked up again, so for a favorite the caller gets the store's answer,
    // not the list's entry.
    auto list = favorites();
    if (slot < 0 || static_cast<size_t>(slot) >= list.size())
        return nullptr;
    return actionByUID(list[static_cast<size_t>(slot)]->uid());
}

RefPtr<KPActionBase> KPFavoritesActionDataSource::actionByUID(const String& uid)
{
    // The tile is answered from the list, where refresh puts it last. With an empty list the uid
    // goes to the store like any other.
    if (uid == ACTION_UID_ADD_FAVORITE && m_showAddFavoriteAction) {
        auto list = favorites();
        if (!list.empty())
            return list.back();
    }
    return store().actionByUID(uid);
}

int32_t KPFavoritesActionDataSource::slotForAction(const KPActionBase* action)
{
    if (!action)
        return -1;
    auto list = favorites();
    auto found = std::find_if(list.begin(), list.end(), [&](const RefPtr<KPAction>& entry) {
        // Both the class and the uid must match; an equal uid on an object of another class does
        // not count.
        return &entry->classInfo() == &action->classInfo() && entry->uid() == action->uid();
    });
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

int32_t KPFavoritesActionDataSource::getMaxSlotForFolder(const KPActionBase*)
{
    // Counts the tile too: 8 favorites and the tile give 8, an empty list gives -1.
    return static_cast<int32_t>(favorites().size()) - 1;
}

RefPtr<KPAction> KPFavoritesActionDataSource::actionWithName(const String& name, RefPtr<KPActionIcon> icon, int32_t slot)
{
    return store().actionWithName(name, std::move(icon), slot);
}

void KPFavoritesActionDataSource::addAction(const RefPtr<KPActionBase>& action, const KPActionBase* folder)
{
    store().addAction(action, folder);
}

void KPFavoritesActionDataSource::removeAction(const RefPtr<KPActionBase>& action, const KPActionBase* folder)
{
    store().removeAction(action, folder);
}

bool KPFavoritesActionDataSource::updateAction(const RefPtr<KPActionBase>& action, const KPActionBase* folder)
{
    return store().updateAction(action, folder);
}

void KPFavoritesActionDataSource::moveAction(const RefPtr<KPActionBase>& action, int32_t slot, const KPActionBase* folder)
{
    // The slot goes through unchanged, so it is a position in the store, not in m_favorites.
    store().moveAction(action, slot, folder);
}

RefPtr<KPActionBase> KPFavoritesActionDataSource::actionFolderForAction(const KPActionBase* action)
{
    return store().actionFolderForAction(action);
}

bool KPFavoritesActionDataSource::isNewAction(const String& uid)
{
    return store().isNewAction(uid);
}

void KPFavoritesActionDataSource::load()
{
    store().load();
}

void KPFavoritesActionDataSource::storeAction(const RefPtr<KPActionBase>& action)
{
    store().storeAction(action);
}

RefPtr<KPActionBase> KPFavoritesActionDataSource::loadAction(const String& uid)
{
    return store().loadAction(uid);
}

void KPFavoritesActionDataSource::clearCachedData()
{
    // Clears the store only; m_favorites and m_refreshed stay as the last refresh left them.
    store().clearCachedData();
}

void KPFavoritesActionDataSource::applyReordering(const RefPtr<Dictionary>& reordering, const KPActionBase* folder)
{
    store().applyReordering(reordering, folder);
}

RefPtr<Dictionary> KPFavoritesActionDataSource::actionsBySlot()
{
    return store().actionsBySlot();
}
