#pragma once

#include "ui/AlertController.h"

namespace Orvex {

class Menu;

// A menu shown as an action sheet where a screen cannot pop it up in place: one button per action
// (inline menus' actions in their place, hidden ones left out, disabled ones disabled, destructive ones
// in the destructive style), one "%@ ❯" button per submenu, which opens the submenu as a further sheet
// titled "%@ ❯ %@", and "Cancel" last. Choosing a button performs its action once the sheet is gone.
namespace MenuSheet {

// The sheet presented over the controller (from its outermost presenting ancestor); null when nothing
// could be presented. The sheet points at the anchor where it is shown as a popover.
RefPtr<AlertController> present(const Menu&, ViewController& over, View* anchor, const String& path = {});
// The sheet the menu makes, not presented.
RefPtr<AlertController> makeSheet(const Menu&, ViewController& over, View* anchor, const String& path = {});

} // namespace MenuSheet
} // namespace Orvex
