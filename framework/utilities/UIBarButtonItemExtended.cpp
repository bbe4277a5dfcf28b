#include "utilities/UIBarButtonItemExtended.h"

#include "ui/BarButtonItem.h"

using namespace Orvex;

namespace UIBarButtonItemExtended {

// Our platform reports a system version past 16, where items have a hidden flag of their own; the
// older way (disabled in a clear tint) is never needed.
bool altHidden(const BarButtonItem& item)
{
    return item.isHidden();
}

void setAltHidden(BarButtonItem& item, bool hidden)
{
    item.setHidden(hidden);
}

} // namespace UIBarButtonItemExtended
