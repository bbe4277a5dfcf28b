#pragma once

#include "image/ImageCodecs.h"
#include "modules/ModuleLoader.h"
#include <optional>
#include <span>

namespace Orvex {

// What the GIF module (giflib) offers; see modules/ModuleLoader.h. Each entry does what the
// ImageCodecs function of the same subject does.
// An animation being written a frame at a time (GifAnimationWriter); opaque to the framework.
struct GifAnimation;

struct GifModule {
    static constexpr ModuleLoader::Description description { "liborvex-gif.so", "orvexGifModule", 1, "GIF images" };

    int version { 0 };
    std::optional<PixelSize> (*pixelSize)(std::span<const uint8_t>) { nullptr };
    RefPtr<Image> (*decode)(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error) { nullptr };
    RefPtr<Data> (*encode)(const Image&, String* error) { nullptr };
    // An animation of frames of one size, each encoded as it is added; `finish` gives the bytes and
    // frees the animation, `discard` only frees it. Begun with a width or height of 0 it takes frames of
    // any size, each at its top left, and takes the size of the largest.
    GifAnimation* (*beginAnimation)(int width, int height, int loopCount, String* error) { nullptr };
    bool (*addFrame)(GifAnimation*, const Bitmap&, double delay, String* error) { nullptr };
    RefPtr<Data> (*finishAnimation)(GifAnimation*, String* error) { nullptr };
    void (*discardAnimation)(GifAnimation*) { nullptr };
};

} // namespace Orvex
