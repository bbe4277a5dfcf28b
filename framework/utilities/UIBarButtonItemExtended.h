#pragma once

namespace Orvex {
class BarButtonItem;
} // namespace Orvex

// Hiding bar buttons the same way on every system version. Main thread only.
namespace UIBarButtonItemExtended {

bool altHidden(const Orvex::BarButtonItem&);
void setAltHidden(Orvex::BarButtonItem&, bool hidden);

} // namespace UIBarButtonItemExtended
