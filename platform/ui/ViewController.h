#pragma once

#include "runtime/Value.h"
#include "ui/View.h"
#include <functional>
#include <vector>

namespace Orvex {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class PopoverPresentationController;
class PresentationController;
class Storyboard;
class StoryboardSegue;
class ViewControllerTransitioningDelegate;

// How a presented screen covers the one under it, in the platform's values
// ("UIModalPresentationStyle", "UIModalTransitionStyle").
enum class ModalPresentationStyle : int8_t {
    Automatic = -2,
    None = -1,
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    // Laid out by the screen's own presentation controller.
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};
enum class ModalTransitionStyle : uint8_t { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2 };

// A screen ("UIViewController"): its view, made on first use; its place among child controllers;
// and the chain of controllers presented over one another.
//
// Presentation goes through the process's presenter (Presenter.h), which decides how the screen
// reaches a person and may refuse it. A controller inside a parent presents from its outermost
// ancestor, which then answers `presentedViewController`, as do its descendants. The chain changes
// at once; the appearance callbacks that end a transition (`viewDidAppear`, `viewDidDisappear`) and
// the completions run later on the main loop, never before the call returns. Main thread only.
class ViewController : public Object {
    ORVEX_OBJECT(ViewController, Object)
public:
    using Completion = std::function<void()>;

    ViewController();
    ~ViewController() override;

    const String& title() const { return m_title; }
    // Titles the navigation item too.
    void setTitle(const String&);
    // What the navigation bar shows while this screen is on top of a stack; made on first use.
    NavigationItem& navigationItem();
    // What the stack's toolbar shows while this screen is on top.
    const std::vector<RefPtr<BarButtonItem>>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<RefPtr<BarButtonItem>>, bool animated = false);

    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle);
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    // A sheet that a person cannot swipe away.
    bool isModalInPresentation() const { return m_isModalInPresentation; }
    void setModalInPresentation(bool modal) { m_isModalInPresentation = modal; }
    bool definesPresentationContext() const { return m_definesPresentationContext; }
    void setDefinesPresentationContext(bool defines) { m_definesPresentationContext = defines; }
    // The size a popover or form sheet gives the screen; zero for the default.
    Size preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(Size size) { m_preferredContentSize = size; }
    // Present while the style is Popover.
    PopoverPresentationController* popoverPresentationController() const { return m_popover.get(); }
    // Where this screen's view goes when presented in a window of these bounds: the whole window,
    // a centred sheet on a tablet, a popover by its anchor, or where its presentation controller puts it.
    Rect presentedFrameInWindowBounds(Rect) const;
    // Asked for the presentation controller when the screen is presented in the custom style; held
    // weakly (an object that is also a `ViewControllerTransitioningDelegate`).
    void setTransitioningDelegate(Object*);
    ViewControllerTransitioningDelegate* transitioningDelegate() const;
    // While presented in the custom style with a transitioning delegate that gives one; else null.
    PresentationController* presentationController() const { return m_presentationController.get(); }

    RefPtr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // Null releases a loaded view (told with `viewDidUnload`); the next `view()` loads a new one.
    void setView(RefPtr<View>);

    RefPtr<ViewController> parentViewController() const { return m_parent.strongRef(); }
    // The nearest navigation controller among the ancestors; null when none.
    RefPtr<NavigationController> navigationController() const;
    const std::vector<RefPtr<ViewController>>& childViewControllers() const { return m_children; }
    // Takes the controller from its old parent first.
    void addChildViewController(RefPtr<ViewController>);
    void removeFromParentViewController();

    // What this controller (or its outermost ancestor) presents; null when nothing.
    RefPtr<ViewController> presentedViewController() const;
    // The controller that presents this one; null when it is not presented.
    RefPtr<ViewController> presentingViewController() const { return m_presenting.strongRef(); }
    // Answers false, and logs why, when the controller is already shown somewhere, this chain already
    // presents something, or the presenter cannot show it; the completion then never runs.
    bool presentViewController(RefPtr<ViewController>, bool animated, Completion = {});
    // On a controller that presents: dismisses what it presents, with everything presented over it.
    // On a presented controller that presents nothing: dismisses itself. With nothing to dismiss the
    // completion still runs.
    void dismissViewController(bool animated, Completion = {});

    // The storyboard that made the controller and the identifier it was made by; null when made directly.
    RefPtr<Storyboard> storyboard() const;
    const String& storyboardIdentifier() const { return m_storyboardIdentifier; }
    void setStoryboard(Storyboard*, const String& identifier);
    // Makes the segue's destination, calls prepareForSegue, then shows it. Raises
    // "NSInvalidArgumentException" for an identifier the storyboard has no segue for from this screen.
    void performSegueWithIdentifier(const String&, const Value& sender);
    virtual void prepareForSegue(StoryboardSegue&, const Value& sender) { }

    // The controller that a person sees from `root` on: presented controllers first, then a
    // navigation controller's top controller or a tab bar controller's selected one. Null for no root.
    static RefPtr<ViewController> topmostPresented(RefPtr<ViewController> root);

    // Appearance callbacks for subclasses, told when the controller is presented or dismissed, pushed
    // or popped, or selected.
    virtual void viewDidLoad() { }
    // The controller has released its view: what only the view needed can go too.
    virtual void viewDidUnload() { }
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }
    // Told, with the style before, when the light or dark appearance changed.
    virtual void traitCollectionDidChange(InterfaceStyle) { }

    // Between viewWillAppear and viewWillDisappear: presented, or the visible child of a container
    // on screen, or a presenter's root.
    bool isOnScreen() const { return m_isOnScreen; }
    // Containers and presenters tell a controller, and the visible child it contains, that it starts
    // and ends to appear or disappear.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition(bool appearing, bool animated);

protected:
    // Makes the view when it is first asked for; the default is a plain view.
    virtual void loadView();
    // The child whose appearance follows this one's (a container's visible child).
    virtual RefPtr<ViewController> visibleChildViewController() const { return nullptr; }
    // Every child whose appearance follows this one's; containers that show several at once (a split
    // view's columns) answer them all.
    virtual std::vector<RefPtr<ViewController>> visibleChildViewControllers() const;

private:
    ViewController* presentationHost();
    const ViewController* presentationHost() const;

    String m_title;
    ModalPresentationStyle m_presentationStyle { ModalPresentationStyle::Automatic };
    ModalTransitionStyle m_transitionStyle { ModalTransitionStyle::CoverVertical };
    bool m_isModalInPresentation { false };
    bool m_definesPresentationContext { false };
    Size m_preferredContentSize;
    RefPtr<PopoverPresentationController> m_popover;
    WeakPtr<Object> m_transitioningDelegate;
    RefPtr<PresentationController> m_presentationController;
    RefPtr<NavigationItem> m_navigationItem;
    std::vector<RefPtr<BarButtonItem>> m_toolbarItems;
    RefPtr<View> m_view;
    WeakPtr<ViewController> m_parent;
    std::vector<RefPtr<ViewController>> m_children;
    RefPtr<ViewController> m_presented;
    WeakPtr<ViewController> m_presenting;
    RefPtr<Storyboard> m_storyboard;
    String m_storyboardIdentifier;
    bool m_isOnScreen { false };
};

} // namespace Orvex
