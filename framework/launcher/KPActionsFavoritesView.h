#pragma once

#include "launcher/KPRadialMenu.h"
#include <vector>

class KPAction;
class KPActionCellView;
class KPFavoritesDataSource;
class KPSharedFavorites;

// The favorites as a radial menu: each favorite of the ranking, best first, as a classic cell view on
// the rings of the open menu, as many as the rings place. Main thread only.
class KPActionsFavoritesView final : public KPRadialMenu {
    ORVEX_OBJECT(KPActionsFavoritesView, KPRadialMenu)
public:
    KPActionsFavoritesView();
    ~KPActionsFavoritesView() override;

    const Orvex::RefPtr<KPFavoritesDataSource>& favoritesDataSource() const { return m_favoritesDataSource; }
    void setFavoritesDataSource(Orvex::RefPtr<KPFavoritesDataSource>);
    // Ranks the favorites again and shows them.
    void refresh();
    const std::vector<Orvex::RefPtr<KPAction>>& favorites() const { return m_favorites; }
    // The favorite an item view shows, or null.
    Orvex::RefPtr<KPAction> favoriteForView(const Orvex::View&) const;
    const std::vector<Orvex::RefPtr<KPActionCellView>>& itemViews() const { return m_itemViews; }

    // In edit mode each item shows whether it is pinned.
    bool editing() const { return m_editing; }
    void setEditing(bool);
    Orvex::RefPtr<KPSharedFavorites> sharedFavorites() const;

    void setExpanded(bool) override;

private:
    void addItemViews();

    Orvex::RefPtr<KPFavoritesDataSource> m_favoritesDataSource;
    std::vector<Orvex::RefPtr<KPAction>> m_favorites;
    std::vector<Orvex::RefPtr<KPActionCellView>> m_itemViews;
    bool m_editing { false };
};
