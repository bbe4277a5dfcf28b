/*
 * Holds what a screen wants shown in a navigation bar and tells the bar when that changes. Nearly
 * every setter stores its value and ends in changed, which marks the bar last given to setBar as
 * needing layout; the bar then reads the item again. Setters for a single button go through the
 * ones for whole lists, so there is one path for both.
 */
#include "ui/NavigationItem.h"

#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/SearchController.h"
#include "ui/View.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(NavigationItem, "UINavigationItem", b.property<&NavigationItem::title>("title"))

NavigationItem::NavigationItem() = default;
NavigationItem::~NavigationItem() = default;

void NavigationItem::changed()
{
    // Without a bar, or once it is gone, a change is merely stored. Only layout is requested here;
    // the bar's frame is not touched.
    if (RefPtr<View> bar = m_bar.strongRef())
        bar->setNeedsLayout();
}

void NavigationItem::setBar(View* bar)
{
    // Held weakly, as the bar holds the item strongly.
    m_bar = bar;
}

void NavigationItem::setTitle(const String& title)
{
    m_title = title;
    changed();
}

void NavigationItem::setPrompt(const String& prompt)
{
    m_prompt = prompt;
    changed();
}

void NavigationItem::setLargeTitleDisplayMode(LargeTitleDisplayMode mode)
{
    m_largeTitleDisplayMode = mode;
    changed();
}

RefPtr<View> NavigationItem::titleView() const
{
    return m_titleView;
}

void NavigationItem::setTitleView(RefPtr<View> view)
{
    // The replaced view leaves its parent at once, without waiting for the bar's layout; setting
    // the same view again leaves it in place.
    if (m_titleView && m_titleView != view)
        m_titleView->removeFromSuperview();
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<RefPtr<BarButtonItem>> items, bool)
{
    m_left = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<RefPtr<BarButtonItem>> items, bool)
{
    m_right = std::move(items);
    changed();
}

RefPtr<BarButtonItem> NavigationItem::leftBarButtonItem() const
{
    return m_left.empty() ? nullptr : m_left.front();
}

void NavigationItem::setLeftBarButtonItem(RefPtr<BarButtonItem> item, bool animated)
{
    // Null empties the side instead of storing a null entry, which the bar would dereference.
    setLeftBarButtonItems(item ? std::vector { std::move(item) } : std::vector<RefPtr<BarButtonItem>> {}, animated);
}

RefPtr<BarButtonItem> NavigationItem::rightBarButtonItem() const
{
    return m_right.empty() ? nullptr : m_right.front();
}

void NavigationItem::setRightBarButtonItem(RefPtr<BarButtonItem> item, bool animated)
{
    setRightBarButtonItems(item ? std::vector { std::move(item) } : std::vector<RefPtr<BarButtonItem>> {}, animated);
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBackButton = hides;
    changed();
}

RefPtr<SearchController> NavigationItem::searchController() const
{
    return m_searchController;
}

void NavigationItem::setSearchController(RefPtr<SearchController> controller)
{
    m_searchController = std::move(controller);
    changed();
}

} // namespace Orvex
