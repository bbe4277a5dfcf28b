#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class KPAction;

// One computed favorites list, best first, and the weight of every ranked uid (also of uids whose action
// is gone). The store's changes patch it under its own lock.
class KPFavoritesDataSourceResult final : public Orvex::RefCounted<KPFavoritesDataSourceResult> {
public:
    KPFavoritesDataSourceResult(std::vector<Orvex::RefPtr<KPAction>>, std::map<Orvex::String, float> weights);
    ~KPFavoritesDataSourceResult();

    std::vector<Orvex::RefPtr<KPAction>> favorites() const;
    std::map<Orvex::String, float> favoriteWeights() const;
    std::optional<float> weight(const Orvex::String& uid) const;
    // Drops the entry of the same class and uid, and the uid's weight.
    void removeFavorite(const KPAction&);
    // Puts the object in place of the first entry of its uid; the weights stay.
    void updateFavorite(const Orvex::RefPtr<KPAction>&);

private:
    mutable std::mutex m_lock;
    std::vector<Orvex::RefPtr<KPAction>> m_favorites;
    std::map<Orvex::String, float> m_weights;
};
