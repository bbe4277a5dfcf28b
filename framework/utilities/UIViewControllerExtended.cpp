/*
 * Adds searches through the controller tree, a title label, and a way to walk a path of segues one
 * screen at a time. navigateToPath stores the rest of the path and the query on a controller and
 * schedules the first segue; navigationForSegue then moves both to the destination, which
 * schedules the next one. That state lives in controllers that implement KPLocalURLNavigation, so
 * a screen without it still performs its own step but hands nothing on.
 */
#include "utilities/UIViewControllerExtended.h"

#include "loop/RunLoop.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/StoryboardSegue.h"
#include "utilities/KPLocalURLNavigation.h"

using namespace Orvex;

namespace UIViewControllerExtended {

namespace {

constexpr double navigationStepDelay = 0.7;

// The walk begins at the parent, so the controller itself is not tested here.
template<typename Test> RefPtr<ViewController> parentMatching(const ViewController& controller, const Test& test)
{
    for (RefPtr<ViewController> parent = controller.parentViewController(); parent;
         parent = parent->parentViewController()) {
        if (test(*parent))
            return parent;
    }
    return nullptr;
}

template<typename Test> RefPtr<ViewController> parentOrSiblingMatching(ViewController& controller, const Test& test)
{
    if (RefPtr<ViewController> parent = parentMatching(controller, test))
        return parent;
    RefPtr<NavigationController> navigation = controller.isKindOf(NavigationController::staticClass())
        ? RefPtr<NavigationController>(static_cast<NavigationController*>(&controller))
        : controller.navigationController();
    if (!navigation)
        return nullptr;
    auto& stack = navigation->viewControllers();
    // The stack may contain the controller that started the search, which can then be its own
    // answer if it passes the test.
    for (auto sibling = stack.rbegin(); sibling != stack.rend(); ++sibling) {
        if (test(**sibling))
            return *sibling;
    }
    return nullptr;
}

// The cast finds out at run time whether the controller also implements the interface, and gives
// null if not. Dropping const lets the getters and the setters share this lookup.
KPLocalURLNavigation* keeper(const ViewController& controller)
{
    return dynamic_cast<KPLocalURLNavigation*>(const_cast<ViewController*>(&controller));
}

} // namespace

RefPtr<Label> setupTitleViewWithLabel(ViewController& controller)
{
    auto label = make<Label>();
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::named("System-Bold", label->font().pointSize));
    label->setText(controller.title());
    // Text and font have to be set before this, since both determine the fitted size.
    label->sizeToFit();
    controller.navigationItem().setTitleView(label);
    return label;
}

void presentViewController(ViewController& receiver, RefPtr<ViewController> controller)
{
    receiver.presentViewController(std::move(controller), true);
}

RefPtr<ViewController> parentViewControllerOfProtocol(const ViewController& controller, const String& protocol)
{
    return parentMatching(controller, [&](ViewController& each) { return each.conformsTo(protocol); });
}

RefPtr<ViewController> parentViewControllerOfClass(const ViewController& controller, const ClassInfo& kind)
{
    return parentMatching(controller, [&](ViewController& each) { return each.isKindOf(kind); });
}

RefPtr<ViewController> parentOrSiblingViewControllerOfProtocol(ViewController& controller, const String& protocol)
{
    return parentOrSiblingMatching(controller, [&](ViewController& each) { return each.conformsTo(protocol); });
}

RefPtr<ViewController> parentOrSiblingViewControllerOfClass(ViewController& controller, const ClassInfo& kind)
{
    return parentOrSiblingMatching(controller, [&](ViewController& each) { return each.isKindOf(kind); });
}

RefPtr<ViewController> childViewControllerOfProtocol(const ViewController& controller, const String& protocol)
{
    auto& children = controller.childViewControllers();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->conformsTo(protocol))
            return *child;
        if (RefPtr<ViewController> found = childViewControllerOfProtocol(**child, protocol))
            return found;
    }
    return nullptr;
}

String navigationPath(const ViewController& controller)
{
    KPLocalURLNavigation* navigation = keeper(controller);
    return navigation ? navigation->navigationPath() : String();
}

void setNavigationPath(ViewController& controller, const String& path)
{
    if (KPLocalURLNavigation* navigation = keeper(controller))
        navigation->setNavigationPath(path);
}

RefPtr<Dictionary> navigationQuery(const ViewController& controller)
{
    KPLocalURLNavigation* navigation = keeper(controller);
    return navigation ? navigation->navigationQuery() : nullptr;
}

void setNavigationQuery(ViewController& controller, RefPtr<Dictionary> query)
{
    if (KPLocalURLNavigation* navigation = keeper(controller))
        navigation->setNavigationQuery(std::move(query));
}

void navigateToPath(ViewController& controller, const String& path, RefPtr<Dictionary> query)
{
    // A null path leaves the kept state untouched, whereas an empty path or "/" still replaces the
    // query and then returns without a segue.
    if (path.isNull())
        return;
    String rest = path.startsWith("/") ? path.substring(1) : path;
    try {
        setNavigationQuery(controller, query);
        std::vector<String> components;
        // Empty components are dropped, so "/a//b/" yields a and b.
        for (auto& component : rest.split("/")) {
            if (!component.isEmpty())
                components.push_back(component);
        }
        if (components.empty())
            return;
        // For "/a/b/c" the loop builds "b/c", and for "/a" the text stays empty rather than null.
        // The difference matters: navigationForSegue stops at a null path, while an empty one
        // still carries the query to the destination.
        String remaining = String::empty();
        for (size_t index = 1; index < components.size(); ++index)
            remaining = index == 1 ? components[index] : remaining + "/" + components[index];
        // Stored before the segue is posted, because navigationForSegue reads it back while the
        // segue is prepared.
        setNavigationPath(controller, remaining);
        // The strong reference keeps the controller alive until the delayed segue has run, even if
        // it has left the screen by then.
        RefPtr<ViewController> protect(&controller);
        RunLoop::main().postAfter(std::chrono::duration<double>(navigationStepDelay),
            [protect, identifier = components.front()] { performSegueWithIdentifier(*protect, identifier); });
    } catch (const Exception& exception) {
        Log::exception(exception);
        // Both are cleared on failure, so that a later segue does not pick up a path stored
        // halfway.
        setNavigationPath(controller, {});
        setNavigationQuery(controller, nullptr);
    }
}

void navigationForSegue(ViewController& controller, StoryboardSegue& segue)
{
    String path = navigationPath(controller);
    if (path.isNull())
        return;
    // The handover comes before the clearing below, as the query is read from the receiver at this
    // point.
    if (RefPtr<ViewController> destination = segue.destinationViewController())
        navigateToPath(*destination, path, navigationQuery(controller));
    // Cleared even without a destination; otherwise the next segue from this screen would carry on
    // along the old path.
    setNavigationPath(controller, {});
    setNavigationQuery(controller, nullptr);
}

void performSegueWithIdentifier(ViewController& controller, const String& identifier)
{
    // navigateToPath calls this from a main loop callback, so the exception is caught here instead
    // of unwinding into the loop.
    try {
        controller.performSegueWithIdentifier(identifier, Value(&controller));
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}

} // namespace UIViewControllerExtended
