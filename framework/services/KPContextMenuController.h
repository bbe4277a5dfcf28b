#pragma once

#include "runtime/Object.h"

namespace Orvex {
class AlertController;
class ViewController;
} // namespace Orvex

class KPContextMenuActionGroup;

// Shows a menu tree as action sheets: a group's members become buttons (a group's reading "Title ❯"),
// choosing a group opens its own sheet titled with the path ("A ❯ B ❯ C"), and "Cancel" comes last.
// The bar button item is where the sheet's popover is anchored where popovers are shown. Main thread.
class KPContextMenuController final {
public:
    static Orvex::RefPtr<Orvex::AlertController> show(const Orvex::RefPtr<KPContextMenuActionGroup>&,
        const Orvex::RefPtr<Orvex::Object>& buttonItem, const Orvex::RefPtr<Orvex::ViewController>&);
    // Null context title: the group's title alone. Answers the sheet presented; null when the
    // controller could not present it.
    static Orvex::RefPtr<Orvex::AlertController> show(const Orvex::RefPtr<KPContextMenuActionGroup>&,
        const Orvex::RefPtr<Orvex::Object>& buttonItem, const Orvex::RefPtr<Orvex::ViewController>&,
        const Orvex::String& contextTitle);
};
