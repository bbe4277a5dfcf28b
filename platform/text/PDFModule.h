#pragma once

#include "runtime/String.h"

namespace Orvex {

class Data;

// What the PDF module (poppler) offers; see modules/ModuleLoader.h.
struct PDFModule {
    static constexpr int currentVersion = 1;
    static constexpr const char* fileName = "liborvex-pdf.so";
    static constexpr const char* entryName = "orvexPDFModule";
    static constexpr const char* purpose = "PDF documents";

    int version { 0 };
    // As PDFText::textOfDocument.
    String (*textOfDocument)(const Data&) { nullptr };
};

} // namespace Orvex
