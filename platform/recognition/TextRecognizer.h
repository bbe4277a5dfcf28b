#pragma once

#include "runtime/Color.h"
#include "runtime/String.h"
#include <vector>

namespace Orvex {

class Image;

// The platform's text recogniser: tesseract in the OCR module, with the language data installed on the
// machine (tesseract-ocr-<language> packages).
namespace TextRecognizer {

// One line of recognised text with its box in normalised coordinates (0 to 1, y growing upward, as
// vision services report them).
struct Piece {
    String text;
    Rect box;
};

// The lines of text in the image in reading order. `languages` are tesseract's language names ("eng",
// "deu"), all of them used together; empty means English when installed, else the first installed.
// False with the reason when the module or a language's data is missing or the image cannot be read.
bool recognize(const Image&, const std::vector<String>& languages, std::vector<Piece>& pieces, String* error);
// The languages whose data is installed, in the order tesseract lists them ("osd" left out).
std::vector<String> supportedLanguages(String* reason = nullptr);

} // namespace TextRecognizer
} // namespace Orvex
