#pragma once

#include "runtime/Color.h"
#include <cstdint>

namespace Orvex {
class Array;
}

// Text forms of a colour (hex "RRGGBB", decimal "r, g, b, a" as stored in records, bytes "r, g, b[, a]"),
// their readers, a few derived colours and the palettes of the colour pickers.
namespace UIColorExtended {

// Red from bits 16-23, green 8-15, blue 0-7; the top byte is ignored; opaque.
Orvex::RefPtr<Orvex::Color> colorWithRGBHex(uint32_t hex);
// A hexadecimal number at the start of the text (blanks and an "0x" skipped); null when there is none.
Orvex::RefPtr<Orvex::Color> colorWithHexString(const Orvex::String&);
// "r, g, b, a" in 0...1; missing parts give 0 and an opaque alpha.
Orvex::RefPtr<Orvex::Color> colorWithRGBString(const Orvex::String&);
// "r, g, b, a" in 0...255; missing parts give 0 and an opaque alpha.
Orvex::RefPtr<Orvex::Color> colorWithRGBByteString(const Orvex::String&);

// Black on light backgrounds (mean of red, green and blue above 0.6), white otherwise or without one.
Orvex::RefPtr<Orvex::Color> textColor(const Orvex::Color* background);

// 21 greys from white to black.
Orvex::RefPtr<Orvex::Array> grayColors();
// The 216 web-safe colours, or with `all` false the 150 whose red level differs from green and blue.
Orvex::RefPtr<Orvex::Array> webSafeColors(bool all);
// The pickers' palette: 16 rows of 10 colours, made once for the life of the process.
Orvex::RefPtr<Orvex::Array> swatches();

uint32_t rgbHex(const Orvex::Color&);
// "%0.6X" of rgbHex: six upper-case digits, alpha dropped.
Orvex::String hexString(const Orvex::Color&);
// "%0.8f, %0.8f, %0.8f, %0.8f": the form kept in records and settings.
Orvex::String rgbString(const Orvex::Color&);
double alpha(const Orvex::Color&);
// Red, green and blue times the factor, capped at 1; opaque.
Orvex::RefPtr<Orvex::Color> lighter(const Orvex::Color&, float factor);
// A grey at least half white; colours that are not greys are never light.
bool isLightColor(const Orvex::Color&);
// A grey's opposite grey; otherwise hue, saturation and brightness each replaced by 1 minus itself.
Orvex::RefPtr<Orvex::Color> inverseColor(const Orvex::Color&);

} // namespace UIColorExtended
