#pragma once

#include "modules/ModuleLoader.h"
#include "recognition/TextRecognizer.h"

namespace Orvex {

// What the OCR module (tesseract) offers; see modules/ModuleLoader.h.
struct OcrModule {
    static constexpr ModuleLoader::Description description { "liborvex-ocr.so", "orvexOcrModule", 1, "Text recognition" };

    int version { 0 };
    // As TextRecognizer::recognize and supportedLanguages.
    bool (*recognize)(const Image&, const std::vector<String>&, std::vector<TextRecognizer::Piece>&, String*) { nullptr };
    std::vector<String> (*supportedLanguages)() { nullptr };
};

} // namespace Orvex
