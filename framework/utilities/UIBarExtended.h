#pragma once

namespace Orvex {
class NavigationBar;
class Toolbar;
} // namespace Orvex

// Transparent bars: empty background and shadow images, so that what lies behind shows.
namespace UIToolbarExtended {
void makeTransparent(Orvex::Toolbar&);
} // namespace UIToolbarExtended

namespace UINavigationBarExtended {
// Translucent as well.
void makeTransparent(Orvex::NavigationBar&);
} // namespace UINavigationBarExtended
