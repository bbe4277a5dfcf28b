#pragma once

#include "ui/Bar.h"
#include <functional>

namespace Orvex {

class Label;
class NavigationItem;

// The bar over a navigation stack ("UINavigationBar"): the top item's title (or title view) in the
// middle, its left buttons (or a back button titled after the item below) and its right buttons.
class NavigationBar final : public Bar {
    ORVEX_OBJECT(NavigationBar, Bar)
public:
    NavigationBar();
    ~NavigationBar() override;

    RefPtr<NavigationItem> topItem() const { return m_topItem; }
    // The item shown, and the title of the back button to the item below (null for none).
    void setItems(RefPtr<NavigationItem> top, const String& backTitle);
    std::function<void()> backTapped;

protected:
    void layoutSubviews() override;

private:
    RefPtr<NavigationItem> m_topItem;
    String m_backTitle;
    RefPtr<Label> m_titleLabel;
    std::vector<RefPtr<View>> m_buttons;
};

} // namespace Orvex
