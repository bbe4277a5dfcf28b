#pragma once

#include "image/ImageCodecs.h"
#include "modules/ModuleLoader.h"
#include <optional>
#include <span>

namespace Orvex {

// What the GIF module (giflib) offers; see modules/ModuleLoader.h. Each entry does what the
// ImageCodecs function of the same subject does.
struct GifModule {
    static constexpr ModuleLoader::Description description { "liborvex-gif.so", "orvexGifModule", 2, "GIF images" };

    int version { 0 };
    std::optional<PixelSize> (*pixelSize)(std::span<const uint8_t>) { nullptr };
    RefPtr<Image> (*decode)(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error) { nullptr };
    RefPtr<Data> (*encode)(const Image&, String* error) { nullptr };
    // An animation written a frame at a time (GifAnimationWriter): the handle begun, each frame added,
    // then finished (which lets go of the handle) or discarded.
    void* (*beginAnimation)(int loopCount, String* error) { nullptr };
    bool (*addAnimationFrame)(void* animation, const Bitmap&, double delay, String* error) { nullptr };
    RefPtr<Data> (*finishAnimation)(void* animation, String* error) { nullptr };
    void (*discardAnimation)(void* animation) { nullptr };
};

} // namespace Orvex
