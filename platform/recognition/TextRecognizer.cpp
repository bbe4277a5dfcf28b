#include "recognition/TextRecognizer.h"

#include "image/Image.h"
#include "recognition/OcrModule.h"

namespace Orvex::TextRecognizer {

bool recognize(const Image& image, const std::vector<String>& languages, std::vector<Piece>& pieces, String* error)
{
    pieces.clear();
    const OcrModule* module = loadModule<OcrModule>(error);
    if (!module)
        return false;
    return module->recognize(image, languages, pieces, error);
}

std::vector<String> supportedLanguages(String* reason)
{
    const OcrModule* module = loadModule<OcrModule>(reason);
    if (!module)
        return {};
    return module->supportedLanguages();
}

} // namespace Orvex::TextRecognizer
