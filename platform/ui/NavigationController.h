#pragma once

#include "runtime/WeakPtr.h"
#include "ui/ViewController.h"

namespace Orvex {

class NavigationBar;
class ScrollView;
class Toolbar;

// A stack of screens, the top one shown ("UINavigationController"). The stacked controllers are its
// child controllers, bottom first. Its view shows the top screen's view between the navigation bar
// (the top screen's navigation item, with a back button to the one below) and, unless hidden, the
// toolbar of the top screen's toolbar items. The search field of the top screen's navigation item lies
// under the navigation bar, unless the screen placed that field in its own view. When the top screen's
// view scrolls (a table), the bar hears whether it left its top, which folds a large title. Main thread
// only.
class NavigationController : public ViewController {
    ORVEX_OBJECT(NavigationController, ViewController)
public:
    NavigationController();
    ~NavigationController() override;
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

    NavigationBar& navigationBar() { return *m_navigationBar; }
    Toolbar& toolbar() { return *m_toolbar; }
    bool isNavigationBarHidden() const { return m_isNavigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isToolbarHidden() const { return m_isToolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // Shows the top screen's items again; screens call it when they change them.
    void barsDidChange();
    // Places the bars and the top screen's view in the navigation controller's view.
    void layoutStack();

protected:
    RefPtr<ViewController> visibleChildViewController() const override { return topViewController(); }
    void loadView() override;

private:
    // Places the top screen's search field below `contentTop`; answers where the screen's view begins.
    double layoutSearchBar(ViewController* top, double contentTop);
    void replaceTop(const std::vector<RefPtr<ViewController>>& stack, bool animated);
    void followScrolling(const RefPtr<View>& shown);
    void contentScrolled(ScrollView&);

    RefPtr<NavigationBar> m_navigationBar;
    RefPtr<Toolbar> m_toolbar;
    RefPtr<View> m_shownView;
    RefPtr<View> m_shownSearchBar;
    WeakPtr<ScrollView> m_followedScrollView;
    uint64_t m_scrollObserver { 0 };
    bool m_isNavigationBarHidden { false };
    bool m_isToolbarHidden { true };
};

} // namespace Orvex
