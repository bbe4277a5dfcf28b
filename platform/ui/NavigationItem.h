#pragma once

#include "runtime/WeakPtr.h"
#include <vector>

namespace Orvex {

class BarButtonItem;
class SearchController;
class View;

// What a screen shows in the navigation bar while it is on top ("UINavigationItem"): a title or a
// title view, a prompt, the buttons on either side and whether the back button shows.
class NavigationItem final : public Object {
    ORVEX_OBJECT(NavigationItem, Object)
public:
    // Whether the item's title shows large under the bar's buttons when the bar prefers large titles
    // ("UINavigationItemLargeTitleDisplayMode"); automatic shows it large then.
    enum class LargeTitleDisplayMode : uint8_t { Automatic, Always, Never };

    NavigationItem();
    ~NavigationItem() override;

    const String& title() const { return m_title; }
    void setTitle(const String&);
    const String& prompt() const { return m_prompt; }
    void setPrompt(const String&);
    RefPtr<View> titleView() const;
    void setTitleView(RefPtr<View>);
    const std::vector<RefPtr<BarButtonItem>>& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(std::vector<RefPtr<BarButtonItem>>, bool animated = false);
    const std::vector<RefPtr<BarButtonItem>>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<RefPtr<BarButtonItem>>, bool animated = false);
    // The first of the items on that side; setting one replaces them all.
    RefPtr<BarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(RefPtr<BarButtonItem>, bool animated = false);
    RefPtr<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(RefPtr<BarButtonItem>, bool animated = false);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);
    RefPtr<SearchController> searchController() const;
    void setSearchController(RefPtr<SearchController>);
    LargeTitleDisplayMode largeTitleDisplayMode() const { return m_largeTitleDisplayMode; }
    void setLargeTitleDisplayMode(LargeTitleDisplayMode);
    bool hidesSearchBarWhenScrolling() const { return m_hidesSearchBarWhenScrolling; }
    void setHidesSearchBarWhenScrolling(bool hides) { m_hidesSearchBarWhenScrolling = hides; }

    // The bar that shows the item lays out again when it changes.
    void setBar(View*);

private:
    void changed();

    String m_title;
    String m_prompt;
    RefPtr<View> m_titleView;
    std::vector<RefPtr<BarButtonItem>> m_left;
    std::vector<RefPtr<BarButtonItem>> m_right;
    RefPtr<SearchController> m_searchController;
    WeakPtr<View> m_bar;
    LargeTitleDisplayMode m_largeTitleDisplayMode { LargeTitleDisplayMode::Automatic };
    bool m_hidesBackButton { false };
    bool m_hidesSearchBarWhenScrolling { true };
};

} // namespace Orvex
