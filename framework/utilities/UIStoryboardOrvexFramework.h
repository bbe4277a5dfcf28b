#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Storyboard;
}

// The framework's shared screens, instantiated by identifier by many subsystems.
namespace UIStoryboardOrvexFramework {

// The storyboard "Utility", where subsystems register their shared screens.
Orvex::RefPtr<Orvex::Storyboard> utilityStoryboard();

} // namespace UIStoryboardOrvexFramework
