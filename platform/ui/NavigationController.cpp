/*
 * Shows the top of a stack of child controllers between a navigation bar, a search field and a
 * toolbar. Changes to the stack through push, pop and set go through replaceTop, which rebuilds
 * the child list and calls barsDidChange. That forces a layout at once, and the stack view's
 * layoutSubviews leads back to layoutStack, where the shown view is swapped and the frames are set
 * from the top down. The shown view's scrolling is observed too: crossing its top folds or unfolds
 * the large title and runs the same layout again.
 */
#include "ui/NavigationController.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/SearchBar.h"
#include "ui/SearchController.h"
#include "ui/Toolbar.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(NavigationController, "UINavigationController")

namespace {

// The navigation controller's view, which lays out the stack whenever it lays out.
class NavigationStackView final : public View {
    ORVEX_OBJECT(NavigationStackView, View)
public:
    explicit NavigationStackView(NavigationController& controller) : m_controller(&controller) { }

protected:
    void layoutSubviews() override
    {
        if (RefPtr<NavigationController> controller = m_controller.strongRef())
            controller->layoutStack();
    }

private:
    // Weak, so that the view does not keep its controller alive; with the controller gone, a
    // layout does nothing.
    WeakPtr<NavigationController> m_controller;
};

} // namespace

ORVEX_DEFINE_CLASS(NavigationStackView)

NavigationController::NavigationController()
    : m_navigationBar(make<NavigationBar>())
    , m_toolbar(make<Toolbar>())
{
    // Captures the controller bare, so the destructor clears the callback: someone else may still
    // hold the bar by then.
    m_navigationBar->backTapped = [this] { popViewController(true); };
    // A bar keeps its height while hidden, as the platform's does: screens place views by it.
    m_toolbar->setFrame({ {}, { 0, Bar::height } });
}

namespace {

// A content inset the screen's content never rested below (the offset stays at 0 until scrolled) does
// not count as scrolled.
bool isScrolledFromTop(const ScrollView& scrollView)
{
    // With a minimum of -20 the threshold is 0, so -20 and 0 are both the top and 5 is scrolled;
    // with a minimum of 12, an offset of 12 is still the top.
    return scrollView.contentOffset().y > std::max(0.0, scrollView.minimumContentOffset().y);
}

} // namespace

NavigationController::~NavigationController()
{
    m_navigationBar->backTapped = nullptr;
    if (RefPtr<ScrollView> followed = m_followedScrollView.strongRef())
        followed->removeScrollObserver(m_scrollObserver);
}

void NavigationController::followScrolling(const RefPtr<View>& shown)
{
    RefPtr<ScrollView> scrollView;
    // Only a screen whose own view is a scroll view is followed; one nested deeper in the view is
    // not looked for.
    if (shown && shown->isKindOf(ScrollView::staticClass()))
        scrollView = RefPtr<ScrollView>(static_cast<ScrollView*>(shown.get()));
    RefPtr<ScrollView> followed = m_followedScrollView.strongRef();
    if (followed == scrollView)
        return;
    if (followed)
        followed->removeScrollObserver(m_scrollObserver);
    m_followedScrollView = scrollView.get();
    m_scrollObserver = 0;
    // A newly followed view must not inherit the fold of the last one. The observer reports only
    // later movement, so the state is read once from the current offset after it is added.
    m_navigationBar->setLargeTitleCollapsed(false);
    if (!scrollView)
        return;
    // The scroll view keeps the callback, which must not in turn keep the controller alive.
    WeakPtr<NavigationController> weak(this);
    m_scrollObserver = scrollView->addScrollObserver([weak](ScrollView& scrolled) {
        if (RefPtr<NavigationController> controller = weak.strongRef())
            controller->contentScrolled(scrolled);
    });
    m_navigationBar->setLargeTitleCollapsed(isScrolledFromTop(*scrollView));
}

void NavigationController::contentScrolled(ScrollView& scrollView)
{
    bool collapsed = isScrolledFromTop(scrollView);
    // Scrolling reports often, but only crossing the top changes the bar, so the other calls end
    // here without a layout.
    if (collapsed == m_navigationBar->isLargeTitleCollapsed())
        return;
    m_navigationBar->setLargeTitleCollapsed(collapsed);
    // Folding changes the bar's preferred height, and layoutStack is what gives the bar its frame
    // and the content the space that is freed.
    barsDidChange();
}

void NavigationController::loadView()
{
    setView(make<NavigationStackView>(*this));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_isNavigationBarHidden = hidden;
    barsDidChange();
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    m_isToolbarHidden = hidden;
    barsDidChange();
}

void NavigationController::barsDidChange()
{
    // Before the view is loaded only the stored state changes; the first layout picks it up.
    if (!isViewLoaded())
        return;
    view()->setNeedsLayout();
    // Laid out now rather than later, so the frames are current when the caller goes on;
    // replaceTop counts on it to have the new screen in place before announcing it.
    view()->layoutIfNeeded();
}

void NavigationController::layoutStack()
{
    RefPtr<View> container = view();
    RefPtr<ViewController> top = topViewController();
    RefPtr<View> shown = top ? top->view() : nullptr;
    if (m_shownView != shown) {
        // A view that has meanwhile moved to another parent is left where it is.
        if (m_shownView && m_shownView->superview() == container)
            m_shownView->removeFromSuperview();
        m_shownView = shown;
        // At the bottom of the container, so that the bars lie above it.
        if (shown)
            container->insertSubview(shown, 0);
        // Must come before the bar's height is read below, as it may fold or unfold the large
        // title.
        followScrolling(shown);
    }
    Rect bounds = container->bounds();
    EdgeInsets safe = container->safeAreaInsets();
    double contentTop = bounds.origin.y;
    double bottom = bounds.origin.y + bounds.size.height;
    // With the bar hidden the content starts at the container's very top, the safe area's top
    // inset included.
    if (m_isNavigationBarHidden) {
        m_navigationBar->removeFromSuperview();
    } else {
        auto& stack = childViewControllers();
        // Stays unset for a lone screen, which tells the bar to show no back button.
        String backTitle;
        if (stack.size() > 1) {
            auto& below = stack[stack.size() - 2];
            backTitle = below->navigationItem().title().isEmpty() ? String("Back") : below->navigationItem().title();
        }
        // The item goes in before preferredHeight is asked, because the height depends on the
        // item's title view and display mode.
        m_navigationBar->setItems(top ? RefPtr<NavigationItem>(&top->navigationItem()) : nullptr, backTitle);
        contentTop += safe.top;
        double barHeight = m_navigationBar->preferredHeight();
        m_navigationBar->setFrame({ { bounds.origin.x, contentTop }, { bounds.size.width, barHeight } });
        contentTop += barHeight;
        container->addSubview(m_navigationBar);
    }
    contentTop = layoutSearchBar(top.get(), contentTop);
    if (m_isToolbarHidden) {
        m_toolbar->removeFromSuperview();
    } else {
        m_toolbar->setItems(top ? top->toolbarItems() : std::vector<RefPtr<BarButtonItem>> {});
        // The toolbar stands above the bottom inset: with a bottom of 600 and an inset of 34 its
        // lower edge is at 566. While it is hidden, the content runs down to 600.
        bottom -= safe.bottom + Bar::height;
        m_toolbar->setFrame({ { bounds.origin.x, bottom }, { bounds.size.width, Bar::height } });
        container->addSubview(m_toolbar);
    }
    // The height stops at 0 when the bars need more than the container has.
    if (shown)
        shown->setFrame({ { bounds.origin.x, contentTop }, { bounds.size.width, std::max(0.0, bottom - contentTop) } });
}

double NavigationController::layoutSearchBar(ViewController* top, double contentTop)
{
    RefPtr<View> container = view();
    // The search field goes away together with the navigation bar.
    RefPtr<SearchController> search = top && !m_isNavigationBarHidden ? top->navigationItem().searchController() : nullptr;
    RefPtr<View> wanted = search ? RefPtr<View>(&search->searchBar()) : nullptr;
    // A screen that placed its field in its own view keeps it there.
    if (wanted && wanted->superview() && wanted->superview() != container.get())
        wanted = nullptr;
    if (m_shownSearchBar != wanted) {
        // The old field is removed only if it is still in the container; a screen may have taken
        // it into its own view since.
        if (m_shownSearchBar && m_shownSearchBar->superview() == container.get())
            m_shownSearchBar->removeFromSuperview();
        m_shownSearchBar = wanted;
        if (wanted)
            container->addSubview(wanted);
    }
    if (!wanted)
        return contentTop;
    Rect bounds = container->bounds();
    double height = wanted->sizeThatFits({ bounds.size.width, 0 }).height;
    wanted->setFrame({ { bounds.origin.x, contentTop }, { bounds.size.width, height } });
    return contentTop + height;
}

RefPtr<NavigationController> NavigationController::create(RefPtr<ViewController> rootViewController)
{
    auto controller = make<NavigationController>();
    if (rootViewController)
        controller->addChildViewController(std::move(rootViewController));
    return controller;
}

RefPtr<ViewController> NavigationController::topViewController() const
{
    auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back();
}

RefPtr<ViewController> NavigationController::visibleViewController() const
{
    if (RefPtr<ViewController> presented = presentedViewController())
        return presented;
    return topViewController();
}

void NavigationController::replaceTop(const std::vector<RefPtr<ViewController>>& stack, bool animated)
{
    RefPtr<ViewController> oldTop = topViewController();
    RefPtr<ViewController> newTop = stack.empty() ? nullptr : stack.back();
    // Appearance calls are made only if the stack is on screen and its top changes: going from A,
    // B, C to A, C makes none.
    bool shown = isOnScreen() && oldTop != newTop;
    // Told before it loses its parent below.
    if (shown && oldTop)
        oldTop->beginAppearanceTransition(false, animated);
    // Every child leaves and joins again, even those that stay in the stack.
    while (!childViewControllers().empty())
        childViewControllers().back()->removeFromParentViewController();
    for (auto& controller : stack)
        addChildViewController(controller);
    barsDidChange();
    if (!shown)
        return;
    if (newTop)
        newTop->beginAppearanceTransition(true, animated);
    // The transitions end in a later turn of the run loop, the old screen before the new. The
    // strong references keep both alive until then, even a popped controller nobody else holds.
    RunLoop::main().post([oldTop, newTop, animated] {
        if (oldTop)
            oldTop->endAppearanceTransition(false, animated);
        if (newTop)
            newTop->endAppearanceTransition(true, animated);
    });
}

void NavigationController::setViewControllers(const std::vector<RefPtr<ViewController>>& stack, bool animated)
{
    replaceTop(stack, animated);
}

void NavigationController::pushViewController(RefPtr<ViewController> controller, bool animated)
{
    // Refused without a word, leaving the stack as it was: null, a controller that already has a
    // parent or is presented, and the navigation controller itself.
    if (!controller || controller->parentViewController() || controller->presentingViewController()
        || controller.get() == this)
        return;
    // A copy, since replaceTop empties the child list before it reads the stack it was given.
    auto stack = childViewControllers();
    stack.push_back(std::move(controller));
    replaceTop(stack, animated);
}

RefPtr<ViewController> NavigationController::popViewController(bool animated)
{
    auto stack = childViewControllers();
    if (stack.size() < 2)
        return nullptr;
    RefPtr<ViewController> popped = stack.back();
    stack.pop_back();
    replaceTop(stack, animated);
    return popped;
}

std::vector<RefPtr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    auto stack = childViewControllers();
    if (stack.size() < 2)
        return {};
    // From A, B, C this takes B and C, before the resize drops them from the copy.
    std::vector<RefPtr<ViewController>> popped(stack.begin() + 1, stack.end());
    stack.resize(1);
    replaceTop(stack, animated);
    return popped;
}

} // namespace Orvex
