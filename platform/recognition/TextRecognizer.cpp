#include "recognition/TextRecognizer.h"

#include "image/Image.h"
#include "recognition/OcrModule.h"
#include <cstdlib>
#include <mutex>

namespace Orvex::TextRecognizer {

namespace {

// The recognition library's OpenMP threads spin while they wait by default: on a busy machine the
// spinning takes the cores from the threads with work, and a page took over a minute instead of a
// second. They sleep instead, unless the person chose otherwise; the setting is read when the library
// loads, so it is made before the module's first load.
const OcrModule* ocrModule(String* reason)
{
    static std::once_flag prepared;
    std::call_once(prepared, [] { setenv("OMP_WAIT_POLICY", "PASSIVE", 0); });
    return loadModule<OcrModule>(reason);
}

} // namespace

bool recognize(const Image& image, const std::vector<String>& languages, std::vector<Piece>& pieces, String* error)
{
    pieces.clear();
    const OcrModule* module = ocrModule(error);
    if (!module)
        return false;
    return module->recognize(image, languages, pieces, error);
}

std::vector<String> supportedLanguages(String* reason)
{
    const OcrModule* module = ocrModule(reason);
    if (!module)
        return {};
    return module->supportedLanguages();
}

} // namespace Orvex::TextRecognizer
