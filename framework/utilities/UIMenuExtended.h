#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Menu;
class MenuAction;
class MenuElement;
class String;
} // namespace Orvex

// Finding entries of a menu by identifier. Main thread only.
namespace UIMenuExtended {

// The first match among the menu's children in order: a submenu matches by its own identifier, and
// is otherwise searched before the next child; null when none.
Orvex::RefPtr<Orvex::MenuElement> menuElementWithIdentifier(const Orvex::Menu&, const Orvex::String& identifier);
// The first match, when it is an action (or a menu); a first match of the other kind hides later ones.
Orvex::RefPtr<Orvex::MenuAction> actionWithIdentifier(const Orvex::Menu&, const Orvex::String& identifier);
Orvex::RefPtr<Orvex::Menu> menuWithIdentifier(const Orvex::Menu&, const Orvex::String& identifier);

} // namespace UIMenuExtended
