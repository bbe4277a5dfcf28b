#pragma once

#include "modules/ModuleLoader.h"
#include "recognition/BarcodeReader.h"

namespace Orvex {

// What the barcode module (zxing-cpp) offers; see modules/ModuleLoader.h.
struct BarcodeModule {
    static constexpr ModuleLoader::Description description { "liborvex-barcode.so", "orvexBarcodeModule", 1, "Bar codes" };

    int version { 0 };
    // As BarcodeReader::read.
    std::vector<BarcodeReader::Code> (*read)(const Image&) { nullptr };
};

} // namespace Orvex
