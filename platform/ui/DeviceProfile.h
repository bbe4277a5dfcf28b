#pragma once

#include "runtime/Color.h"
#include "ui/View.h"
#include <vector>

namespace Orvex {

enum class UserInterfaceIdiom : int8_t { Unspecified = -1, Phone = 0, Pad = 1 };

// The device the screens are laid out for: the screen's size in points, its scale and native scale
// (lower than the scale on a zoomed display), the idiom and the safe-area insets. One profile is in
// force per process: the one named by $ORVEX_DEVICE when it is known, else "phone-375", chosen at first
// use; choosing one also sets the main screen's scale. Layouts that depend on the screen are checked for each.
struct DeviceProfile {
    String name;
    UserInterfaceIdiom idiom { UserInterfaceIdiom::Phone };
    Size screenSize;
    double scale { 2 };
    double nativeScale { 2 };
    EdgeInsets safeAreaInsets;

    bool isZoomed() const { return nativeScale < scale; }
    Rect screenBounds() const { return { {}, screenSize }; }

    static const std::vector<DeviceProfile>& all();
    // Null for an unknown name.
    static const DeviceProfile* named(const String&);
    static const DeviceProfile& current();
    // False, and nothing changes, for an unknown name.
    static bool setCurrent(const String& name);
};

} // namespace Orvex
