#include "ui/NavigationController.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(NavigationController, "UINavigationController")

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
