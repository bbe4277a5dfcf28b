#pragma once

#include "runtime/Color.h"
#include "runtime/String.h"
#include <vector>

namespace Orvex {

class Image;

// Reads bar codes and 2-D codes in a still picture (zxing-cpp in the barcode module, loaded at the first
// picture). Kinds are the names of BarcodeTypes.h: UPC-A reads as EAN-13 with a leading 0, a Code 39
// whose last character is the modulo 43 check of the others as Code 39 mod 43 (text as printed, check
// included), and an Interleaved 2 of 5 of 14 digits with a valid GS1 check digit as ITF-14.
namespace BarcodeReader {

struct Code {
    String text;
    String type;
    // Bounding box of the code in the bitmap's pixels, from the top-left corner.
    Rect bounds;
};

// Every code found, in the reader's order; empty with the reason when the barcode module is missing.
std::vector<Code> read(const Image&, String* reason = nullptr);

} // namespace BarcodeReader
} // namespace Orvex
