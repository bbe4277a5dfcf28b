/*
 * Keeps two lists in step: the ranked favorites and the cell views of the open menu, where the
 * view at an index shows the favorite at that index. The ranking is fetched whenever the source is
 * set or a refresh is asked for, while views exist only as long as the menu is expanded. Lookups
 * and edit mode rely on that shared index, so both lists must change together.
 */
#include "launcher/KPActionsFavoritesView.h"

#include "launcher/KPActionCellView.h"
#include "launcher/KPFavoritesDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionsFavoritesView)

KPActionsFavoritesView::KPActionsFavoritesView() = default;

KPActionsFavoritesView::~KPActionsFavoritesView() = default;

void KPActionsFavoritesView::setFavoritesDataSource(RefPtr<KPFavoritesDataSource> source)
{
    m_favoritesDataSource = std::move(source);
    refresh();
}

void KPActionsFavoritesView::refresh()
{
    // The ranking is replaced even while the menu is closed; the views are then built from it by
    // the next setExpanded(true).
    m_favorites = m_favoritesDataSource ? m_favoritesDataSource->getFavorites(true)->favorites() : std::vector<RefPtr<KPAction>> {};
    if (!expanded())
        return;
    removeAllSubViews();
    addItemViews();
}

RefPtr<KPAction> KPActionsFavoritesView::favoriteForView(const View& view) const
{
    for (size_t index = 0; index < m_itemViews.size() && index < m_favorites.size(); ++index) {
        if (m_itemViews[index].get() == &view)
            return m_favorites[index];
    }
    return nullptr;
}

void KPActionsFavoritesView::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // Indexing the favorites without a check works because addItemViews() never makes more views
    // than there are favorites.
    m_editing = editing;
    for (size_t index = 0; index < m_itemViews.size(); ++index)
        m_itemViews[index]->prepareForFavorite(m_favorites[index], *this);
}

RefPtr<KPSharedFavorites> KPActionsFavoritesView::sharedFavorites() const
{
    return KPSharedFavorites::sharedFavorites();
}

void KPActionsFavoritesView::setExpanded(bool expanded)
{
    if (expanded == this->expanded())
        return;
    KPRadialMenu::setExpanded(expanded);
    // A closed menu keeps no item views, so favoriteForView() finds nothing then.
    m_itemViews.clear();
    if (expanded)
        addItemViews();
}

void KPActionsFavoritesView::addItemViews()
{
    m_itemViews.clear();
    // The open menu's disc takes the first place of the inner ring.
    size_t room = size_t(std::max(0, maxMenuViews() - 1));
    for (size_t index = 0; index < m_favorites.size() && index < room; ++index) {
        auto item = make<KPActionCellView>();
        item->prepareForFavorite(m_favorites[index], *this);
        item->setAccessibilityIdentifier(m_favorites[index]->uid());
        addSubview(item);
        m_itemViews.push_back(std::move(item));
    }
    setNeedsLayout();
}
