#pragma once

#include "viewers/KPDataDescriptor.h"

// The table from data-type number to presenter class.
namespace KPDataDescriptorPresenters {

// A new, unwrapped presenter for the number (the fallback for 0, 18 and numbers outside 1...35).
Orvex::RefPtr<KPDataDescriptor> make(int64_t dataType);

} // namespace KPDataDescriptorPresenters
