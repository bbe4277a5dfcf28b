/*
 * Makes a new KPIMessageFixPresentationController for each request and hands it the presented and
 * presenting controllers; the source controller is ignored, so it has no influence on the frame.
 */
#include "services/KPIMessageFixTransitioningDelegate.h"

#include "runtime/ClassBuilder.h"
#include "services/KPIMessageFixPresentationController.h"
#include "ui/ViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPIMessageFixTransitioningDelegate)

RefPtr<PresentationController> KPIMessageFixTransitioningDelegate::presentationControllerForPresentedViewController(
    RefPtr<ViewController> presented, RefPtr<ViewController> presenting, RefPtr<ViewController>) const
{
    return make<KPIMessageFixPresentationController>(std::move(presented), std::move(presenting));
}
