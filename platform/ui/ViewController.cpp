/*
 * Implements a screen controller: its lazily made view, its place in a parent and child tree, and
 * the chain of controllers presented over one another. Strong references run downwards (children,
 * presented controller) and weak ones back up. Presenting and dismissing work on the outermost
 * ancestor, change the links and send the "will" callbacks at once, then post the "did" callbacks
 * and the completion to the main loop. Appearance changes pass from a controller to its visible
 * children.
 */
#include "ui/ViewController.h"

#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/PresentationController.h"
#include "ui/Presenter.h"
#include "ui/Storyboard.h"
#include "ui/View.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(
    ViewController, "UIViewController", b.property<&ViewController::title, &ViewController::setTitle>("title"))

ViewController::ViewController() = default;

// Others may still hold the children or the presented controller, so their links back are cleared
// here.
ViewController::~ViewController()
{
    for (auto& child : m_children)
        child->m_parent.clear();
    if (m_presented)
        m_presented->m_presenting.clear();
}

void ViewController::setModalPresentationStyle(ModalPresentationStyle style)
{
    m_presentationStyle = style;
    // Setting Popover again keeps the existing popover object and what was configured on it; any
    // other style drops it.
    if (style == ModalPresentationStyle::Popover && !m_popover)
        m_popover = make<PopoverPresentationController>(*this);
    else if (style != ModalPresentationStyle::Popover)
        m_popover = nullptr;
}

void ViewController::setTransitioningDelegate(Object* delegate)
{
    m_transitioningDelegate = delegate;
}

// The setter takes any Object, so the cast decides here: null for an object of another type, and a
// custom presentation then goes without a presentation controller.
ViewControllerTransitioningDelegate* ViewController::transitioningDelegate() const
{
    RefPtr<Object> delegate = m_transitioningDelegate.strongRef();
    // Held weakly: the object that keeps the delegate alive outlives this call.
    return dynamic_cast<ViewControllerTransitioningDelegate*>(delegate.get());
}

Rect ViewController::presentedFrameInWindowBounds(Rect bounds) const
{
    // The first match wins: popover, presentation controller, tablet sheet, whole bounds. A
    // popover that does not currently show as one falls through to the later cases.
    if (m_popover && m_popover->showsAsPopover())
        return m_popover->frameInWindowBounds(bounds);
    if (m_presentationController)
        return m_presentationController->frameOfPresentedViewInContainerView(bounds);
    bool sheet = m_presentationStyle == ModalPresentationStyle::FormSheet
        || m_presentationStyle == ModalPresentationStyle::PageSheet;
    if (!sheet || DeviceProfile::current().idiom != UserInterfaceIdiom::Pad)
        return bounds;
    // The platform's sheet sizes on a tablet, unless the screen prefers its own.
    Size size = m_presentationStyle == ModalPresentationStyle::FormSheet ? Size { 540, 620 } : Size { 704, bounds.size.height - 40 };
    // Both dimensions must be positive to count; a width alone leaves the default size in place.
    if (m_preferredContentSize.width > 0 && m_preferredContentSize.height > 0)
        size = m_preferredContentSize;
    // Clamped before centring, so the sheet never starts outside the window. In 1024 by 768 bounds
    // at the origin, a form sheet keeps 540 by 620 and lands at x 242, y 74.
    size = { std::min(size.width, bounds.size.width), std::min(size.height, bounds.size.height) };
    return { { bounds.origin.x + (bounds.size.width - size.width) / 2, bounds.origin.y + (bounds.size.height - size.height) / 2 },
        size };
}

void ViewController::setTitle(const String& title)
{
    m_title = title;
    // Without an item yet there is nothing to update: navigationItem() copies m_title when it
    // makes one.
    if (m_navigationItem)
        m_navigationItem->setTitle(title);
}

NavigationItem& ViewController::navigationItem()
{
    if (!m_navigationItem) {
        m_navigationItem = make<NavigationItem>();
        m_navigationItem->setTitle(m_title);
    }
    return *m_navigationItem;
}

void ViewController::setToolbarItems(std::vector<RefPtr<BarButtonItem>> items, bool)
{
    m_toolbarItems = std::move(items);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->barsDidChange();
}

// The view is stored before viewDidLoad runs, so an override can call view() and get it back. A
// loadView override that calls view() before setView would recurse without end. If an override
// sets no view, a plain one is supplied.
RefPtr<View> ViewController::view()
{
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(make<View>());
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(RefPtr<View> view)
{
    // Worked out before m_view is overwritten. Swapping one view for another does not count as
    // unloading, nor does setting null when nothing was loaded.
    bool unloads = m_view && !view;
    if (m_view)
        m_view->m_viewController.clear();
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
    if (unloads)
        viewDidUnload();
}

void ViewController::loadView()
{
    setView(make<View>());
}

void ViewController::addChildViewController(RefPtr<ViewController> child)
{
    if (!child || child.get() == this)
        return;
    // Must come before m_parent is set, since it clears that link. Adding an existing child again
    // therefore moves it to the end of the list.
    child->removeFromParentViewController();
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParentViewController()
{
    RefPtr<ViewController> parent = m_parent.strongRef();
    if (!parent)
        return;
    // The parent's list may hold the last strong reference, and erasing from it would then destroy
    // this object in the middle of the call.
    RefPtr<ViewController> protect(this);
    m_parent.clear();
    auto& siblings = parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

RefPtr<NavigationController> ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller does not answer itself.
    for (RefPtr<ViewController> parent = parentViewController(); parent; parent = parent->parentViewController()) {
        if (parent->isKindOf(NavigationController::staticClass()))
            return static_cast<NavigationController*>(parent.get());
    }
    return nullptr;
}

RefPtr<Storyboard> ViewController::storyboard() const
{
    return m_storyboard;
}

void ViewController::setStoryboard(Storyboard* storyboard, const String& identifier)
{
    m_storyboard = storyboard;
    m_storyboardIdentifier = identifier;
}

void ViewController::performSegueWithIdentifier(const String& identifier, const Value& sender)
{
    if (!m_storyboard)
        throw Exception(Exception::invalidArgument,
            "Receiver (" + className() + ") has no segue with identifier '" + identifier + "'");
    // Keeps this controller alive even if prepareForSegue or the segue releases the last outside
    // reference.
    RefPtr<ViewController> protect(this);
    RefPtr<StoryboardSegue> segue = m_storyboard->segueFrom(*this, identifier);
    prepareForSegue(*segue, sender);
    segue->perform();
}

// Climbs the weak parent links; a controller without a parent is its own host.
ViewController* ViewController::presentationHost()
{
    ViewController* host = this;
    while (RefPtr<ViewController> parent = host->m_parent.strongRef())
        host = parent.get();
    return host;
}

const ViewController* ViewController::presentationHost() const
{
    return const_cast<ViewController*>(this)->presentationHost();
}

RefPtr<ViewController> ViewController::presentedViewController() const
{
    return presentationHost()->m_presented;
}

bool ViewController::presentViewController(RefPtr<ViewController> controller, bool animated, Completion completion)
{
    if (!controller)
        return false;
    ViewController* host = presentationHost();
    // A controller inside a parent is refused as well, so a newly presented one is its own host
    // and can present the next in the chain.
    if (controller.get() == host || controller->presentingViewController() || controller->parentViewController()) {
        Log::write("Application tried to present %@, which is already shown, on %@.",
            { controller->className(), className() });
        return false;
    }
    if (host->m_presented) {
        Log::write("Attempt to present %@ on %@ which is already presenting %@.",
            { controller->className(), host->className(), host->m_presented->className() });
        return false;
    }
    RefPtr<Presenter> presenter = Presenter::current();
    // The last check that can refuse. Nothing has been linked yet, so a refusal leaves the chain
    // as it was.
    if (!presenter->canPresent(*controller)) {
        Log::write("Unable to present %@: nothing can show it in this process.", { controller->className() });
        return false;
    }
    if (PopoverPresentationController* popover = controller->popoverPresentationController()) {
        if (PopoverPresentationControllerDelegate* delegate = popover->delegate())
            delegate->prepareForPopoverPresentation(*popover);
    }
    // Linked before the delegate and viewWillAppear are called, so both already find the
    // controller in the chain.
    host->m_presented = controller;
    controller->m_presenting = host;
    if (controller->m_presentationStyle == ModalPresentationStyle::Custom) {
        if (auto* delegate = controller->transitioningDelegate())
            controller->m_presentationController = delegate->presentationControllerForPresentedViewController(controller, host, this);
    }
    controller->beginAppearanceTransition(true, animated);
    presenter->didPresent(*controller);
    // The captured reference keeps the controller alive until viewDidAppear has run, even if it is
    // dismissed before the loop turns.
    RunLoop::main().post([controller, animated, completion = std::move(completion)] {
        controller->endAppearanceTransition(true, animated);
        if (completion)
            completion();
    });
    return true;
}

void ViewController::dismissViewController(bool animated, Completion completion)
{
    // With A presenting B and B presenting C, dismissing on A takes C and B, on B takes only C,
    // and on C takes C itself.
    ViewController* host = presentationHost();
    RefPtr<ViewController> first = host->m_presented;
    if (!first && host->m_presenting.strongRef())
        first = host;
    // Collected up front because the loop below cuts the m_presented links this walk follows. The
    // list also keeps each controller alive once its presenter lets go.
    std::vector<RefPtr<ViewController>> dismissed;
    for (RefPtr<ViewController> controller = first; controller; controller = controller->m_presented)
        dismissed.push_back(controller);
    // Top first, as a person sees them go.
    std::reverse(dismissed.begin(), dismissed.end());
    RefPtr<Presenter> presenter = Presenter::current();
    for (auto& controller : dismissed) {
        // viewWillDisappear still sees the links; the presenter is told only after they are cut.
        controller->beginAppearanceTransition(false, animated);
        if (RefPtr<ViewController> presenting = controller->m_presenting.strongRef())
            presenting->m_presented = nullptr;
        controller->m_presenting.clear();
        controller->m_presentationController = nullptr;
        presenter->didDismiss(*controller);
    }
    RunLoop::main().post([dismissed = std::move(dismissed), animated, completion = std::move(completion)] {
        for (auto& controller : dismissed)
            controller->endAppearanceTransition(false, animated);
        if (completion)
            completion();
    });
}

// At each step a presented controller wins over a visible child. If N contains S and S presents P,
// the link is stored on N, so the walk goes from N straight to P.
RefPtr<ViewController> ViewController::topmostPresented(RefPtr<ViewController> root)
{
    RefPtr<ViewController> controller = std::move(root);
    while (controller) {
        RefPtr<ViewController> next = controller->m_presented;
        if (!next)
            next = controller->visibleChildViewController();
        if (!next)
            break;
        controller = std::move(next);
    }
    return controller;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // Set before the callbacks, so isOnScreen() is already false inside viewWillDisappear. The
    // controller is told before its children.
    m_isOnScreen = appearing;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (const auto& child : visibleChildViewControllers())
        child->beginAppearanceTransition(appearing, animated);
}

// Wraps the single visible child. A container that overrides this to answer several is still
// followed through visibleChildViewController by topmostPresented.
std::vector<RefPtr<ViewController>> ViewController::visibleChildViewControllers() const
{
    if (RefPtr<ViewController> child = visibleChildViewController())
        return { child };
    return {};
}

// Leaves m_isOnScreen alone, as the start of the transition has already set it.
void ViewController::endAppearanceTransition(bool appearing, bool animated)
{
    if (appearing)
        viewDidAppear(animated);
    else
        viewDidDisappear(animated);
    for (const auto& child : visibleChildViewControllers())
        child->endAppearanceTransition(appearing, animated);
}

} // namespace Orvex
