#pragma once

#include "modules/ModuleLoader.h"
#include "runtime/String.h"

namespace Orvex {

class Data;

// What the PDF module (poppler) offers; see modules/ModuleLoader.h.
struct PDFModule {
    static constexpr ModuleLoader::Description description { "liborvex-pdf.so", "orvexPDFModule", 1, "PDF documents" };

    int version { 0 };
    // As PDFText::textOfDocument.
    String (*textOfDocument)(const Data&) { nullptr };
};

} // namespace Orvex
