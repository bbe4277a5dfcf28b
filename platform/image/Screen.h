#pragma once

namespace Orvex {

// The process's main screen. Headless, its scale (pixels per point) is a setting: 2 unless changed.
namespace Screen {

double mainScale();
// Values that are not positive are ignored.
void setMainScale(double);

} // namespace Screen
} // namespace Orvex
