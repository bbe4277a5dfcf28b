/*
 * Wraps a screen in a navigation controller and presents it in the style that suits the executable
 * and the device. The project type is asked for twice, in the constructor to attach the
 * transitioning delegate and at presentation to choose the style. Both answers must agree, because
 * the custom style gets its presentation from that delegate.
 */
#include "services/KPNavigationController.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"
#include "services/KPIMessageFixTransitioningDelegate.h"
#include "services/KPOrvexSupport.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPNavigationController)

KPNavigationController::KPNavigationController()
{
    if (KPOrvexSupport::orvexSupport()->projectType() == KPProjectTypeMessagesExtension) {
        // Kept in the member before it is handed over: with a local reference alone the delegate
        // would be destroyed at the end of this block.
        m_transitioningDelegate = make<KPIMessageFixTransitioningDelegate>();
        setTransitioningDelegate(m_transitioningDelegate.get());
    }
}

// Defined here because destroying the member needs the delegate's full class, which the header
// only forward-declares.
KPNavigationController::~KPNavigationController() = default;

RefPtr<KPNavigationController> KPNavigationController::initWithRootViewController(RefPtr<ViewController> root)
{
    auto navigation = make<KPNavigationController>();
    if (root)
        navigation->setViewControllers({ std::move(root) }, false);
    return navigation;
}

ModalPresentationStyle KPNavigationController::presentationStyleFor(int64_t projectType, UserInterfaceIdiom idiom)
{
    // Tested before the idiom, so a tablet running the Messages extension gets Custom and not
    // FormSheet.
    if (projectType == KPProjectTypeMessagesExtension)
        return ModalPresentationStyle::Custom;
    return idiom == UserInterfaceIdiom::Pad ? ModalPresentationStyle::FormSheet : ModalPresentationStyle::FullScreen;
}

void KPNavigationController::setSheetPresentationStyle(ViewController& screen)
{
    bool sheet = DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
    screen.setModalPresentationStyle(sheet ? ModalPresentationStyle::FormSheet : ModalPresentationStyle::FullScreen);
    screen.setModalInPresentation(sheet);
}

bool KPNavigationController::presentViewController(
    RefPtr<ViewController> controller, RefPtr<ViewController> parent, bool animated, Completion completion)
{
    if (!parent)
        parent = KPOrvexSupport::orvexSupport()->rootViewController();
    if (!parent) {
        Log::write("No screen to present \"%@\" from", { controller ? controller->title() : String() });
        return false;
    }
    RefPtr<KPNavigationController> navigation = initWithRootViewController(std::move(controller));
    ModalPresentationStyle style
        = presentationStyleFor(KPOrvexSupport::orvexSupport()->projectType(), DeviceProfile::current().idiom);
    navigation->setModalPresentationStyle(style);
    // Follows the chosen style and not the device: in the Messages extension on a tablet the style
    // is Custom, so this passes false.
    navigation->setModalInPresentation(style == ModalPresentationStyle::FormSheet);
    return parent->presentViewController(navigation, animated, std::move(completion));
}
