/*
 * Converts a touch's stored window location into the coordinates of a given view.
 */
#include "ui/Touch.h"

#include "ui/View.h"

namespace Orvex {

Point Touch::locationInView(const View* target) const
{
    return target ? target->convertPointFromView(locationInWindow, nullptr) : locationInWindow;
}

} // namespace Orvex
