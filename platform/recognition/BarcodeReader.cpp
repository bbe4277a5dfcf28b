/*
 * Clears the caller's reason, then passes the picture to the barcode module, or finds no codes
 * when that cannot be loaded.
 */
#include "recognition/BarcodeReader.h"

#include "image/Image.h"
#include "recognition/BarcodeModule.h"

namespace Orvex::BarcodeReader {

std::vector<Code> read(const Image& image, String* reason)
{
    if (reason)
        *reason = String();
    const BarcodeModule* module = loadModule<BarcodeModule>(reason);
    if (!module)
        return {};
    return module->read(image);
}

} // namespace Orvex::BarcodeReader
