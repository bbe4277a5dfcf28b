/*
 * Holds one ranked list with its weights behind a mutex: readers get copies, while the store's
 * changes patch the same object in place. Lookups in the weights go through place(), a binary
 * search that is right only while the vector stays sorted by uid, and erasing an entry keeps that
 * order. The actions stand in ranking order instead, so they are searched one by one.
 */
#include "launcher/KPFavoritesDataSourceResult.h"

#include "model/KPAction.h"
#include <algorithm>

using namespace Orvex;

KPFavoritesDataSourceResult::KPFavoritesDataSourceResult(std::vector<RefPtr<KPAction>> favorites, Weights weights)
    : m_favorites(std::move(favorites))
    , m_weights(std::move(weights))
{
}

KPFavoritesDataSourceResult::~KPFavoritesDataSourceResult() = default;

KPFavoritesDataSourceResult::Weights::const_iterator KPFavoritesDataSourceResult::place(const String& uid) const
{
    return std::lower_bound(m_weights.begin(), m_weights.end(), uid, [](const auto& entry, const String& key) { return entry.first < key; });
}

std::vector<RefPtr<KPAction>> KPFavoritesDataSourceResult::favorites() const
{
    std::lock_guard lock(m_lock);
    return m_favorites;
}

std::map<String, float> KPFavoritesDataSourceResult::favoriteWeights() const
{
    std::lock_guard lock(m_lock);
    std::map<String, float> weights;
    // The entries come in key order, so the end is the right hint and no insertion has to search.
    for (const auto& [uid, weight] : m_weights)
        weights.emplace_hint(weights.end(), uid, weight);
    return weights;
}

std::optional<float> KPFavoritesDataSourceResult::weight(const String& uid) const
{
    std::lock_guard lock(m_lock);
    auto found = place(uid);
    // For an absent uid place() gives the next greater entry: asking for "b" among "a" and "c"
    // finds "c", which the second comparison rejects.
    return found == m_weights.end() || uid < found->first ? std::nullopt : std::optional<float>(found->second);
}

void KPFavoritesDataSourceResult::removeFavorite(const KPAction& action)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_favorites, [&](const RefPtr<KPAction>& entry) {
        return &entry->classInfo() == &action.classInfo() && entry->uid() == action.uid();
    });
    if (auto found = place(action.uid()); found != m_weights.end() && !(action.uid() < found->first))
        m_weights.erase(found);
}

void KPFavoritesDataSourceResult::updateFavorite(const RefPtr<KPAction>& action)
{
    std::lock_guard lock(m_lock);
    auto found = std::find_if(m_favorites.begin(), m_favorites.end(),
        [&](const RefPtr<KPAction>& entry) { return entry->uid() == action->uid(); });
    // An action that is not in the list is not added, since it has no rank here.
    if (found != m_favorites.end())
        *found = action;
}
