#pragma once

#include "ui/ViewController.h"

namespace Orvex {

// Screens side by side, one selected ("UITabBarController"). The tabs are its child controllers, in
// order. Main thread only.
class TabBarController : public ViewController {
    ORVEX_OBJECT(TabBarController, ViewController)
public:
    TabBarController() = default;

    const std::vector<RefPtr<ViewController>>& viewControllers() const { return childViewControllers(); }
    // Selects the first tab, or keeps the selection when it is still in range.
    void setViewControllers(const std::vector<RefPtr<ViewController>>&);
    // -1 when there are no tabs.
    int64_t selectedIndex() const;
    // Out-of-range indexes are ignored.
    void setSelectedIndex(int64_t);
    RefPtr<ViewController> selectedViewController() const;

protected:
    RefPtr<ViewController> visibleChildViewController() const override { return selectedViewController(); }

private:
    size_t m_selectedIndex { 0 };
};

} // namespace Orvex
