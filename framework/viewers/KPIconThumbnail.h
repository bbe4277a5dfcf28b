#pragma once

#include "core/RefPtr.h"
#include "runtime/Color.h"
#include "ui/Appearance.h"

class KPActionIcon;
namespace Orvex {
class Color;
class Image;
}

// Icon images as the editors' rows show them: a glyph drawn 1.67 times larger over its background, in
// its own foreground colour or, without one, in the appearance's text colour; other icons as they are.
namespace KPIconThumbnail {

constexpr double glyphScale = 1.67;

// White in the dark appearance, black otherwise.
Orvex::RefPtr<Orvex::Color> defaultForeground(Orvex::InterfaceStyle);
Orvex::RefPtr<Orvex::Image> render(const KPActionIcon&, Orvex::Size, Orvex::InterfaceStyle, const Orvex::Color* foreground = nullptr);

} // namespace KPIconThumbnail
