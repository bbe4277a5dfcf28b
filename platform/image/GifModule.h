#pragma once

#include "image/ImageCodecs.h"
#include "modules/ModuleLoader.h"
#include <optional>
#include <span>

namespace Orvex {

// What the GIF module (giflib) offers; see modules/ModuleLoader.h. Each entry does what the
// ImageCodecs function of the same subject does.
struct GifModule {
    static constexpr ModuleLoader::Description description { "liborvex-gif.so", "orvexGifModule", 1, "GIF images" };

    int version { 0 };
    std::optional<PixelSize> (*pixelSize)(std::span<const uint8_t>) { nullptr };
    RefPtr<Image> (*decode)(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error) { nullptr };
    RefPtr<Data> (*encode)(const Image&, String* error) { nullptr };
};

} // namespace Orvex
