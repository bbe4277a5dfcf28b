#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class ViewController;
}

// Additions to view controllers that the screens of every subsystem use. Main thread only.
namespace UIViewControllerExtended {

// Presents the controller on the receiver, animated, without completion.
void presentViewController(Orvex::ViewController& receiver, Orvex::RefPtr<Orvex::ViewController>);

} // namespace UIViewControllerExtended
