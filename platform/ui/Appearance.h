#pragma once

namespace Orvex {

// The light or dark appearance of the screens. The interface layer sets it when the user or the
// system changes it; readers ask at each use, so a change takes effect at the next drawing.
enum class InterfaceStyle { Light, Dark };

namespace Appearance {

// Posted on the setting thread (the main one) when the style changes, with the previous style's
// number as the object; windows tell their views and screens (`traitCollectionDidChange`).
constexpr const char* didChangeNotification = "OrvexInterfaceStyleDidChangeNotification";

InterfaceStyle currentInterfaceStyle();
void setCurrentInterfaceStyle(InterfaceStyle);

} // namespace Appearance
} // namespace Orvex
