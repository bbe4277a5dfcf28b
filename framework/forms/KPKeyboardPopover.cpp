/*
 * Wraps a screen in a new navigation controller and asks the presenter to show it as a popover
 * anchored to a rectangle of a source view.
 */
#include "forms/KPKeyboardPopover.h"

#include "ui/NavigationController.h"

using namespace Orvex;

namespace KPKeyboardPopover {

bool present(ViewController& presenter, const RefPtr<ViewController>& content, View& sourceView, Rect sourceRect,
    PopoverPresentationControllerDelegate* delegate)
{
    content->setModalPresentationStyle(ModalPresentationStyle::Popover);
    auto navigation = NavigationController::create(content);
    navigation->setModalPresentationStyle(ModalPresentationStyle::Popover);
    Size size = content->preferredContentSize();
    // The navigation bar takes its height out of the popover, so it is added here: content
    // preferring 320 by 200 asks for 320 by 244.
    navigation->setPreferredContentSize({ size.width, size.height + navigationBarHeight });
    if (PopoverPresentationController* popover = navigation->popoverPresentationController()) {
        popover->setSourceView(&sourceView);
        popover->setSourceRect(sourceRect);
        popover->setPermittedArrowDirections(PopoverPresentationController::Down);
        popover->setDelegate(delegate);
    }
    return presenter.presentViewController(navigation, true);
}

} // namespace KPKeyboardPopover
