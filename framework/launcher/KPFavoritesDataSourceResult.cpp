#include "launcher/KPFavoritesDataSourceResult.h"

#include "model/KPAction.h"
#include <algorithm>

using namespace Orvex;

KPFavoritesDataSourceResult::KPFavoritesDataSourceResult(std::vector<RefPtr<KPAction>> favorites, std::map<String, float> weights)
    : m_favorites(std::move(favorites))
    , m_weights(std::move(weights))
{
}

KPFavoritesDataSourceResult::~KPFavoritesDataSourceResult() = default;

std::vector<RefPtr<KPAction>> KPFavoritesDataSourceResult::favorites() const
{
    std::lock_guard lock(m_lock);
    return m_favorites;
}

std::map<String, float> KPFavoritesDataSourceResult::favoriteWeights() const
{
    std::lock_guard lock(m_lock);
    return m_weights;
}

std::optional<float> KPFavoritesDataSourceResult::weight(const String& uid) const
{
    std::lock_guard lock(m_lock);
    auto found = m_weights.find(uid);
    return found == m_weights.end() ? std::nullopt : std::optional<float>(found->second);
}

void KPFavoritesDataSourceResult::removeFavorite(const KPAction& action)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_favorites, [&](const RefPtr<KPAction>& entry) {
        return &entry->classInfo() == &action.classInfo() && entry->uid() == action.uid();
    });
    m_weights.erase(action.uid());
}

void KPFavoritesDataSourceResult::updateFavorite(const RefPtr<KPAction>& action)
{
    std::lock_guard lock(m_lock);
    auto found = std::find_if(m_favorites.begin(), m_favorites.end(),
        [&](const RefPtr<KPAction>& entry) { return entry->uid() == action->uid(); });
    if (found != m_favorites.end())
        *found = action;
}
