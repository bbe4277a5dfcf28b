#include "utilities/UIViewControllerExtended.h"

#include "ui/ViewController.h"

using namespace Orvex;

namespace UIViewControllerExtended {

void presentViewController(ViewController& receiver, RefPtr<ViewController> controller)
{
    receiver.presentViewController(std::move(controller), true);
}

} // namespace UIViewControllerExtended
