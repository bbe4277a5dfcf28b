/*
 * Computes frames that leave room for the bars around a presented screen. One path shortens the
 * frame the base class proposes; the other runs after the container's layout and sets the
 * presented view's frame from the container's bounds. Both read the idiom and screen height from
 * the current device profile.
 */
#include "services/KPIMessageFixPresentationController.h"

#include "runtime/ClassBuilder.h"
#include "ui/DeviceProfile.h"
#include "ui/ViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPIMessageFixPresentationController)

KPIMessageFixPresentationController::KPIMessageFixPresentationController(
    RefPtr<ViewController> presented, RefPtr<ViewController> presenting)
    : PresentationController(std::move(presented), std::move(presenting))
{
}

Rect KPIMessageFixPresentationController::frameOfPresentedViewInContainerView(
    Rect frame, bool isTablet, double mainScreenHeight)
{
    frame.size.height -= bottomBarHeight;
    // The bottom bar is already off, so it is added back to compare the original height with the
    // screen's: on a tablet 1024 becomes 980, then 894.
    if (isTablet && frame.size.height + bottomBarHeight == mainScreenHeight)
        frame.size.height -= tabletTopBarHeight;
    return frame;
}

// Unlike the shortened platform frame, this one also moves down: a full-height tablet container of
// 1024 at y 0 gives y 86 and height 894.
Rect KPIMessageFixPresentationController::presentedViewFrame(Rect container, bool isTablet, double mainScreenHeight)
{
    double top = isTablet && container.size.height == mainScreenHeight ? tabletTopBarHeight : 0;
    return { { container.origin.x, container.origin.y + top },
        { container.size.width, container.size.height - top - bottomBarHeight } };
}

Rect KPIMessageFixPresentationController::frameOfPresentedViewInContainerView(Rect containerBounds) const
{
    const DeviceProfile& device = DeviceProfile::current();
    return frameOfPresentedViewInContainerView(
        PresentationController::frameOfPresentedViewInContainerView(containerBounds), device.idiom == UserInterfaceIdiom::Pad,
        device.screenSize.height);
}

void KPIMessageFixPresentationController::containerViewDidLayoutSubviews(Rect containerBounds)
{
    RefPtr<ViewController> presented = presentedViewController();
    if (!presented)
        return;
    const DeviceProfile& device = DeviceProfile::current();
    presented->view()->setFrame(
        presentedViewFrame(containerBounds, device.idiom == UserInterfaceIdiom::Pad, device.screenSize.height));
}
