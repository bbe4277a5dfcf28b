#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Object;
}

// What an extension does when the store tells it an action changed: the background scheduler takes the
// action as it is now, and when its trigger location moved, its region is watched no more, then again
// where it is now. Anything but an action is left alone.
void followUpdatedAction(const Orvex::RefPtr<Orvex::Object>& action, const Orvex::RefPtr<Orvex::Object>& oldLocation,
    const Orvex::RefPtr<Orvex::Object>& newLocation);
