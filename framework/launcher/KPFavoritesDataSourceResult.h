#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class KPAction;

// One computed favorites list, best first, and the weight of every ranked uid (also of uids whose action
// is gone), kept ordered by uid. The store's changes patch it under its own lock.
class KPFavoritesDataSourceResult final : public Orvex::RefCounted<KPFavoritesDataSourceResult> {
public:
    using Weights = std::vector<std::pair<Orvex::String, float>>;
    // The weights come ordered by uid, each uid once.
    KPFavoritesDataSourceResult(std::vector<Orvex::RefPtr<KPAction>>, Weights);
    ~KPFavoritesDataSourceResult();

    std::vector<Orvex::RefPtr<KPAction>> favorites() const;
    std::map<Orvex::String, float> favoriteWeights() const;
    std::optional<float> weight(const Orvex::String& uid) const;
    // Drops the entry of the same class and uid, and the uid's weight.
    void removeFavorite(const KPAction&);
    // Puts the object in place of the first entry of its uid; the weights stay.
    void updateFavorite(const Orvex::RefPtr<KPAction>&);

private:
    // Where the uid's weight is or would go; the caller holds the lock.
    Weights::const_iterator place(const Orvex::String& uid) const;

    mutable std::mutex m_lock;
    std::vector<Orvex::RefPtr<KPAction>> m_favorites;
    Weights m_weights;
};
