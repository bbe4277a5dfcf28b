#pragma once

#include "image/ImageCodecs.h"
#include "modules/ModuleLoader.h"
#include <optional>
#include <span>
#include <vector>

namespace Orvex {

// What the HEIF module (libheif with its video codecs) offers; see modules/ModuleLoader.h. Each entry
// does what the ImageCodecs function of the same subject does.
struct HeifModule {
    static constexpr ModuleLoader::Description description { "liborvex-heif.so", "orvexHeifModule", 1, "HEIF images" };

    int version { 0 };
    std::optional<PixelSize> (*pixelSize)(std::span<const uint8_t>) { nullptr };
    RefPtr<Image> (*decode)(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error) { nullptr };
    RefPtr<Data> (*encode)(const Bitmap&, double quality, std::span<const uint8_t> exif,
        const std::vector<ImageCodecs::AuxiliaryImage>&, String* error) { nullptr };
    std::vector<uint8_t> (*exif)(std::span<const uint8_t>) { nullptr };
    RefPtr<Dictionary> (*auxiliaryData)(std::span<const uint8_t>, ImageCodecs::AuxiliaryKind) { nullptr };
};

} // namespace Orvex
