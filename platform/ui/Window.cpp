/*
 * Keeps a stack of controller views in step with the presented chain and routes input into it. A
 * change of root, the start of a touch and a drop each go through `update`, which rebuilds the
 * list of views and controllers that `layoutSubviews` then walks by index. A touch is set up when
 * it begins, with its hit view and recognizers fixed from then on, and later phases find it again
 * by identifier. Callbacks may run code that lets go of the window or changes its lists, so
 * several methods hold a reference to the window or walk a copy.
 */
#include "ui/Window.h"

#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "ui/DeviceProfile.h"
#include "ui/PresentationController.h"
#include "ui/GestureRecognizer.h"
#include "ui/PopoverPresentationController.h"
#include "ui/Touch.h"
#include "ui/ViewController.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Window, "UIWindow")

struct Window::Tracked {
    // Brought up to date at each phase and handed by reference to the recognizers and the view.
    Touch touch;
    // From the hit view outwards, gathered once when the touch begins.
    std::vector<RefPtr<GestureRecognizer>> recognizers;
    // Once set, the view hears nothing more of this touch, while its recognizers still do.
    bool viewCancelled { false };
};

Window::Window() : Window(Rect {})
{
}

Window::Window(Rect frame) : View(frame)
{
    // The notification's object carries a style as a number, which `appearanceDidChange` passes on
    // as the previous one.
    m_appearanceObserver = NotificationCenter::defaultCenter().addObserver(
        Appearance::didChangeNotification, [this](const Notification& notification) {
            appearanceDidChange(static_cast<InterfaceStyle>(notification.object().longLongValue()));
        });
}

namespace {

void tellViews(View& view, InterfaceStyle previous)
{
    view.setNeedsDisplay();
    view.traitCollectionDidChange(previous);
    // Walks a copy, since `traitCollectionDidChange` may add or remove subviews.
    auto subviews = view.subviews();
    for (auto& subview : subviews)
        tellViews(*subview, previous);
}

void tellControllers(ViewController& controller, InterfaceStyle previous)
{
    controller.traitCollectionDidChange(previous);
    auto children = controller.childViewControllers();
    for (auto& child : children)
        tellControllers(*child, previous);
}

} // namespace

void Window::appearanceDidChange(InterfaceStyle previous)
{
    // Keeps the window alive while views and controllers run their own code.
    RefPtr<Window> protect(this);
    tellViews(*this, previous);
    // The presented chain is in m_controllers already; each presents from its outermost ancestor.
    auto controllers = m_controllers;
    for (auto& controller : controllers)
        tellControllers(*controller, previous);
}

Window::~Window() = default;

RefPtr<ViewController> Window::rootViewController() const
{
    return m_rootViewController;
}

void Window::setRootViewController(RefPtr<ViewController> controller)
{
    // Asks `isViewLoaded` first, so that a view is not made only to be removed.
    if (m_rootViewController && m_rootViewController->isViewLoaded())
        m_rootViewController->view()->removeFromSuperview();
    m_rootViewController = std::move(controller);
    setNeedsLayout();
    update();
}

// Walks the chain from the root, compares its views with those shown, and touches the hierarchy
// only when they differ, so calling it at every frame is cheap. Without a root both lists end up
// empty and the earlier views are removed.
void Window::update()
{
    std::vector<RefPtr<View>> stack;
    std::vector<RefPtr<ViewController>> controllers;
    for (RefPtr<ViewController> controller = m_rootViewController; controller;
         controller = controller->presentedViewController()) {
        stack.push_back(controller->view());
        controllers.push_back(controller);
        // A controller answers what its outermost ancestor presents; the chain goes on from that.
        if (controller->presentedViewController() == controller)
            break;
    }
    // Views of controllers that left the chain go; the others are ordered over everything else.
    if (stack != m_controllerViews) {
        for (auto& view : m_controllerViews) {
            if (std::find(stack.begin(), stack.end(), view) == stack.end())
                view->removeFromSuperview();
        }
        // Adding in chain order, root first, puts the controller presented last on top.
        for (auto& view : stack)
            addSubview(view);
        m_controllerViews = std::move(stack);
        setNeedsLayout();
    }
    // Must be set before the layout below, because `layoutSubviews` pairs views and controllers by
    // index.
    m_controllers = std::move(controllers);
    layoutIfNeeded();
}

void Window::layoutSubviews()
{
    // Index 0 is the root and fills the bounds; later ones take the frame their controller asks
    // for. The size check keeps the index valid if a layout runs while the two lists differ in
    // length.
    for (size_t index = 0; index < m_controllerViews.size(); ++index) {
        bool presented = index > 0 && index < m_controllers.size();
        m_controllerViews[index]->setFrame(
            presented ? m_controllers[index]->presentedFrameInWindowBounds(bounds()) : bounds());
        // Called after `setFrame`, so the presented view already has its new frame. The root has
        // no custom presentation here and gives null.
        if (PresentationController* custom = presented ? m_controllers[index]->presentationController() : nullptr)
            custom->containerViewDidLayoutSubviews(bounds());
    }
}

Rect Window::keyboardFrame() const
{
    RefPtr<View> responder = firstResponder();
    if (!responder)
        return {};
    // The keyboard sits at the bottom edge over the full width: in a window 568 high on a device
    // other than a pad, it starts at 568 - 216 = 352.
    double height = DeviceProfile::current().idiom == UserInterfaceIdiom::Pad ? 264 : 216;
    return { { 0, bounds().size.height - height }, { bounds().size.width, height } };
}

// Posts both notifications in a row with the same end frame; nothing is animated in between.
void Window::postKeyboard(const char* will, const char* did, Rect frame)
{
    auto userInfo = Dictionary::create(
        { { Value(String("UIKeyboardFrameEndUserInfoKey")), Value(GeometryValue::create(frame)) } });
    NotificationCenter::defaultCenter().post(will, Value(), userInfo);
    NotificationCenter::defaultCenter().post(did, Value(), userInfo);
}

// Changes the responder first and calls the views afterwards, so `firstResponder` already gives
// the new one inside their callbacks. Asking for the current one, or for null when there is none,
// succeeds without telling anyone. The keyboard is announced only when going from no responder to
// one or back, not when moving between two views.
bool Window::makeFirstResponder(View* view)
{
    RefPtr<View> current = firstResponder();
    if (current.get() == view)
        return true;
    if (view && (!view->canBecomeFirstResponder() || !view->isDescendantOfView(*this)))
        return false;
    // Taken before the change, since `keyboardFrame` is empty once there is no responder and the
    // hide notifications need the frame.
    Rect keyboard = keyboardFrame();
    m_firstResponder = view;
    if (current)
        current->didResignFirstResponder();
    if (view)
        view->didBecomeFirstResponder();
    if (view && !current)
        postKeyboard("UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification", keyboardFrame());
    if (!view && current)
        postKeyboard("UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification", keyboard);
    return true;
}

// Recognizers see each phase before the view does. A phase other than Began whose identifier is
// not tracked is ignored, as are the rest of a touch that dismissed a popover or hit nothing.
void Window::sendTouch(uint64_t identifier, TouchPhase phase, Point location, double force)
{
    RefPtr<Window> protect(this);
    // A shared reference, so the touch outlives its map entry if a handler sends further events
    // for the same identifier.
    std::shared_ptr<Tracked> tracked;
    if (phase == TouchPhase::Began) {
        update();
        // A touch outside a popover dismisses it and goes no further.
        if (m_controllers.size() > 1) {
            auto& top = m_controllers.back();
            PopoverPresentationController* popover = top->popoverPresentationController();
            Rect frame = top->view()->frame();
            // The right and bottom edges count as outside: a frame from x 100, 50 wide, takes 100
            // up to but not including 150.
            bool inside = location.x >= frame.origin.x && location.x < frame.origin.x + frame.size.width
                && location.y >= frame.origin.y && location.y < frame.origin.y + frame.size.height;
            if (popover && popover->showsAsPopover() && !inside) {
                popover->dismissFromOutsideTap();
                return;
            }
        }
        tracked = std::make_shared<Tracked>();
        RefPtr<View> hit = hitTest(location);
        if (!hit)
            return;
        // Quick taps near each other count up, as a double tap needs.
        double now = Clock::now().timeIntervalSinceReferenceDate();
        // Measured from the end of the last touch to the start of this one. If that ended at 10.0
        // s at (20, 20), a touch at 10.2 s at (26, 28) is exactly 10 points away and counts as 2;
        // at 10.4 s it would start again at 1.
        bool follows = m_lastTapTime >= 0 && now - m_lastTapTime <= 0.35
            && std::hypot(location.x - m_lastTapLocation.x, location.y - m_lastTapLocation.y) <= 10;
        m_tapCount = follows ? m_tapCount + 1 : 1;
        // Later phases change only `locationInWindow`, so the other copy of the location keeps
        // where the touch began.
        tracked->touch = { identifier, phase, location, location, m_tapCount, hit, force };
        for (RefPtr<View> view = hit; view; view = view->superview()) {
            for (auto& recognizer : view->gestureRecognizers()) {
                if (!recognizer->isEnabled())
                    continue;
                // A recognizer that finished with an earlier touch starts afresh, while a pending
                // one keeps its state, as one waiting for a second tap needs.
                if (!recognizer->isPending())
                    recognizer->reset();
                tracked->recognizers.push_back(recognizer);
            }
        }
        m_touches[identifier] = tracked;
    } else {
        auto found = m_touches.find(identifier);
        if (found == m_touches.end())
            return;
        tracked = found->second;
        tracked->touch.phase = phase;
        tracked->touch.locationInWindow = location;
        tracked->touch.force = force;
    }
    const Touch& touch = tracked->touch;
    for (auto& recognizer : tracked->recognizers) {
        if (recognizer->state() != GestureRecognizer::State::Failed
            && recognizer->state() != GestureRecognizer::State::Cancelled)
            recognizer->handleTouch(touch);
    }
    bool recognized = std::any_of(
        tracked->recognizers.begin(), tracked->recognizers.end(), [](auto& each) { return each->hasRecognized(); });
    // The view loses the touch once a recognizer has it. Began is left out because the view has
    // not had `touchesBegan` yet; it is cancelled at the next phase instead. A recognizer that
    // succeeds on Ended makes the view get `touchesCancelled` in place of `touchesEnded`.
    if (recognized && !tracked->viewCancelled && phase != TouchPhase::Began) {
        tracked->viewCancelled = true;
        Touch cancelled = touch;
        cancelled.phase = TouchPhase::Cancelled;
        touch.view->touchesCancelled(cancelled);
    }
    if (!tracked->viewCancelled) {
        switch (phase) {
        case TouchPhase::Began:
            touch.view->touchesBegan(touch);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            touch.view->touchesMoved(touch);
            break;
        case TouchPhase::Ended:
            touch.view->touchesEnded(touch);
            break;
        case TouchPhase::Cancelled:
            touch.view->touchesCancelled(touch);
            break;
        }
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // A cancelled touch does not count as a tap that a next one could follow.
        if (phase == TouchPhase::Ended) {
            m_lastTapTime = Clock::now().timeIntervalSinceReferenceDate();
            m_lastTapLocation = location;
        }
        m_touches.erase(identifier);
    }
}

// Takes the same path as real touches, so two quick calls at one point count as a double tap.
void Window::tap(Point location)
{
    sendTouch(0, TouchPhase::Began, location);
    sendTouch(0, TouchPhase::Ended, location);
}

DropOperation Window::drop(const std::vector<RefPtr<ItemProvider>>& items, Point location)
{
    RefPtr<Window> protect(this);
    update();
    auto session = make<DropSession>(items, location);
    // Goes outwards from the innermost view. The first interaction that can handle the session
    // settles it: its answer is returned even if that is Cancel, and outer views are not asked.
    for (RefPtr<View> view = hitTest(location); view; view = view->superview()) {
        auto interactions = view->dropInteractions();
        for (auto& interaction : interactions) {
            DropInteractionDelegate* delegate = interaction->delegate();
            if (!delegate || !delegate->dropInteractionCanHandleSession(*interaction, *session))
                continue;
            return interaction->deliver(*session);
        }
    }
    return DropOperation::Cancel;
}

} // namespace Orvex
