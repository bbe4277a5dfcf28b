#include "ui/NavigationController.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "runtime/WeakPtr.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(NavigationController, "UINavigationController")

namespace {

// Shows the top controller's view over the whole of the navigation controller's.
class NavigationContainerView final : public View {
public:
    explicit NavigationContainerView(NavigationController& owner) : m_owner(&owner) { }

    void showTop()
    {
        RefPtr<NavigationController> owner = m_owner.strongRef();
        RefPtr<ViewController> top = owner ? owner->topViewController() : nullptr;
        RefPtr<View> topView = top ? top->view() : nullptr;
        for (auto& view : std::vector<RefPtr<View>>(subviews())) {
            if (view != topView)
                view->removeFromSuperview();
        }
        if (topView && topView->superview() != this)
            addSubview(topView);
        setNeedsLayout();
    }

protected:
    void layoutSubviews() override
    {
        for (auto& view : subviews())
            view->setFrame(bounds());
    }

private:
    WeakPtr<NavigationController> m_owner;
};

} // namespace

void NavigationController::loadView()
{
    auto container = make<NavigationContainerView>(*this);
    setView(container);
    container->showTop();
}

void NavigationController::showTopView()
{
    if (!isViewLoaded())
        return;
    if (auto* container = dynamic_cast<NavigationContainerView*>(view().get()))
        container->showTop();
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
    bool shown = isOnScreen() && oldTop != newTop;
    if (shown && oldTop)
        oldTop->beginAppearanceTransition(false, animated);
    while (!childViewControllers().empty())
        childViewControllers().back()->removeFromParentViewController();
    for (auto& controller : stack)
        addChildViewController(controller);
    showTopView();
    if (!shown)
        return;
    if (newTop)
        newTop->beginAppearanceTransition(true, animated);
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
    if (!controller || controller->parentViewController() || controller->presentingViewController()
        || controller.get() == this)
        return;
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
    std::vector<RefPtr<ViewController>> popped(stack.begin() + 1, stack.end());
    stack.resize(1);
    replaceTop(stack, animated);
    return popped;
}

} // namespace Orvex
