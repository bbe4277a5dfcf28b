#pragma once

#include "runtime/Object.h"

namespace Orvex {
class AlertController;
class BarButtonItem;
class ViewController;
} // namespace Orvex

class KPContextMenuActionGroup;

// Shows a menu tree as action sheets: a group's members become buttons (a group's reading "Title ❯"),
// choosing a group opens its own sheet titled with the path ("A ❯ B ❯ C"), and "Cancel" comes last.
// With a bar button item the sheet is a popover anchored to it where popovers are shown (a tablet), and a
// controller that adopts the popover delegate interface hears from it. Main thread.
class KPContextMenuController final {
public:
    static Orvex::RefPtr<Orvex::AlertController> show(const Orvex::RefPtr<KPContextMenuActionGroup>&,
        const Orvex::RefPtr<Orvex::BarButtonItem>& buttonItem, const Orvex::RefPtr<Orvex::ViewController>&);
    // Null context title: the group's title alone. Answers the sheet presented; null when the
    // controller could not present it.
    static Orvex::RefPtr<Orvex::AlertController> show(const Orvex::RefPtr<KPContextMenuActionGroup>&,
        const Orvex::RefPtr<Orvex::BarButtonItem>& buttonItem, const Orvex::RefPtr<Orvex::ViewController>&,
        const Orvex::String& contextTitle);
};
