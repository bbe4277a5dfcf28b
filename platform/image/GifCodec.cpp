/*
 * Passes the GIF functions of ImageCodecs on to the GIF module, asking the loader for it on each
 * call; without the module they return nothing or null, and gifSize alone gives no reason.
 */
#include "image/GifModule.h"

#include "modules/ModuleLoader.h"

namespace Orvex::ImageCodecs {

std::optional<PixelSize> gifSize(std::span<const uint8_t> bytes)
{
    const GifModule* module = loadModule<GifModule>();
    return module ? module->pixelSize(bytes) : std::nullopt;
}

RefPtr<Image> decodeGIF(std::span<const uint8_t> bytes, const ImageCodec::DecodeOptions& options, String* error)
{
    const GifModule* module = loadModule<GifModule>(error);
    return module ? module->decode(bytes, options, error) : nullptr;
}

RefPtr<Data> encodeGIF(const Image& image, String* error)
{
    const GifModule* module = loadModule<GifModule>(error);
    return module ? module->encode(image, error) : nullptr;
}

} // namespace Orvex::ImageCodecs
