#pragma once

#include "runtime/Color.h"
#include "ui/Appearance.h"

namespace Orvex {

// The platform's named colours, resolved for an appearance where they depend on it.
namespace SystemColors {

RefPtr<Color> white();
RefPtr<Color> black();
// Grey levels one third, one half and two thirds.
RefPtr<Color> darkGray();
RefPtr<Color> gray();
RefPtr<Color> lightGray();
// The tints of the platform's palette.
RefPtr<Color> systemBlue();
RefPtr<Color> systemGreen();
RefPtr<Color> systemRed();
// Text of the second rank (captions, status lines).
RefPtr<Color> secondaryLabel(InterfaceStyle);
// The pure named hues: yellow (1, 1, 0), orange (1, 0.5, 0), red, blue.
RefPtr<Color> yellow();
RefPtr<Color> orange();
RefPtr<Color> red();
RefPtr<Color> blue();
// Text of the third rank (placeholders, badges): a translucent grey that suits the appearance.
RefPtr<Color> tertiaryLabel(InterfaceStyle);
// Text of the first rank: black in light appearance, white in dark.
RefPtr<Color> label(InterfaceStyle);
// The backgrounds of screens and of what is grouped on them, by rank.
RefPtr<Color> systemBackground(InterfaceStyle);
RefPtr<Color> secondarySystemBackground(InterfaceStyle);
RefPtr<Color> tertiarySystemBackground(InterfaceStyle);

} // namespace SystemColors
} // namespace Orvex
