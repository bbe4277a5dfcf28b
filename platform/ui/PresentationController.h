#pragma once

#include "runtime/WeakPtr.h"
#include "ui/ViewController.h"

namespace Orvex {

// Lays out a screen presented in the custom style ("UIPresentationController"): where its view goes in
// the window that shows it, and what changes after the window's layout. The base puts it over the whole
// window. The presented controller keeps its presentation controller while it is presented; both
// controllers are held weakly.
class PresentationController : public Object {
    ORVEX_OBJECT(PresentationController, Object)
public:
    PresentationController(RefPtr<ViewController> presented, RefPtr<ViewController> presenting);
    ~PresentationController() override;

    RefPtr<ViewController> presentedViewController() const { return m_presented.strongRef(); }
    RefPtr<ViewController> presentingViewController() const { return m_presenting.strongRef(); }

    virtual Rect frameOfPresentedViewInContainerView(Rect containerBounds) const { return containerBounds; }
    // Told after the window laid out the presented view at `frameOfPresentedViewInContainerView`.
    virtual void containerViewDidLayoutSubviews(Rect containerBounds) { }
    virtual bool shouldPresentInFullscreen() const { return true; }

private:
    WeakPtr<ViewController> m_presented;
    WeakPtr<ViewController> m_presenting;
};

// Hands a screen presented in the custom style its presentation controller
// ("UIViewControllerTransitioningDelegate"). A controller holds its delegate weakly.
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual RefPtr<PresentationController> presentationControllerForPresentedViewController(
        RefPtr<ViewController> presented, RefPtr<ViewController> presenting, RefPtr<ViewController> source) const
        = 0;
};

} // namespace Orvex
