#pragma once

#include "image/ImageCodec.h"
#include "modules/ModuleLoader.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include <span>
#include <vector>

namespace Orvex {

// What the image metadata module (exiv2) offers to ImageProperties; see modules/ModuleLoader.h.
struct MetadataModule {
    static constexpr ModuleLoader::Description description { "liborvex-metadata.so", "orvexMetadataModule", 1,
        "Image metadata" };

    int version { 0 };
    // Adds the sections of the image's Exif metadata ("{TIFF}", "{Exif}", "{GPS}", the orientation) to the
    // properties; damaged metadata adds nothing.
    void (*addMetadata)(Dictionary& properties, std::span<const uint8_t> image, ImageFormat) { nullptr };
    // The TIFF-structured Exif block of the properties; empty when they have none.
    std::vector<uint8_t> (*exifBlock)(const Dictionary& properties) { nullptr };
    // A JPEG or PNG file with its Exif metadata replaced, as ImageProperties::write describes.
    RefPtr<Data> (*rewrite)(std::span<const uint8_t> image, const Dictionary& properties, String* error) { nullptr };
};

} // namespace Orvex
