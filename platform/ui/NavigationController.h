#pragma once

#include "ui/ViewController.h"

namespace Orvex {

// A stack of screens, the top one shown ("UINavigationController"). The stacked controllers are its
// child controllers, bottom first. Main thread only.
class NavigationController : public ViewController {
    ORVEX_OBJECT(NavigationController, ViewController)
public:
    NavigationController() = default;
    static RefPtr<NavigationController> create(RefPtr<ViewController> rootViewController);

    const std::vector<RefPtr<ViewController>>& viewControllers() const { return childViewControllers(); }
    // Replaces the whole stack.
    void setViewControllers(const std::vector<RefPtr<ViewController>>&, bool animated);
    RefPtr<ViewController> topViewController() const;
    // The top controller, or what the navigation controller presents over it.
    RefPtr<ViewController> visibleViewController() const;

    // A controller already on a stack is refused.
    void pushViewController(RefPtr<ViewController>, bool animated);
    // Null when only the root is left, which is never popped.
    RefPtr<ViewController> popViewController(bool animated);
    // The controllers popped, bottom first.
    std::vector<RefPtr<ViewController>> popToRootViewController(bool animated);

protected:
    // The top controller's view fills the navigation controller's.
    void loadView() override;
    RefPtr<ViewController> visibleChildViewController() const override { return topViewController(); }

private:
    void showTopView();
    void replaceTop(const std::vector<RefPtr<ViewController>>& stack, bool animated);
};

} // namespace Orvex
