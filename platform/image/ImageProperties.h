#pragma once

#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include <span>

namespace Orvex {

// The properties of an encoded image as the platform's image I/O gives them: "PixelWidth",
// "PixelHeight", "Orientation" (1 to 8, when the file has one), "DPIWidth", "DPIHeight", "Depth",
// "ColorModel", and the sections "{TIFF}" (the main image directory: "Make", "Model", "DateTime" ...),
// "{Exif}" ("DateTimeOriginal", "ExposureTime", "ISOSpeedRatings" ...) and "{GPS}" ("Latitude" and
// "Longitude" in unsigned decimal degrees with "LatitudeRef" "N"/"S" and "LongitudeRef" "E"/"W",
// "Altitude", "AltitudeRef", "TimeStamp", "DateStamp", "Speed" ...), and of JPEG files "{IPTC}" (the
// application records by dataset name: "ObjectName", "Keywords" ...). Rationals read as doubles, counts
// of more than one as arrays. Nothing throws.
namespace ImageProperties {

// The properties of the first image, or null when the bytes are not an image.
RefPtr<Dictionary> read(std::span<const uint8_t> bytes);

// New bytes of the same image type holding the first image with the given properties as its
// metadata: the Exif, TIFF and GPS sections are replaced by what the dictionary holds (so a section
// left out is removed), and the IPTC records when it holds "{IPTC}"; the orientation is kept when the dictionary names none. GIF has no such
// metadata and comes back unchanged. Null, with the reason in `error`, when the bytes cannot be read
// or written.
RefPtr<Data> write(std::span<const uint8_t> bytes, const Dictionary& properties, String* error = nullptr);

// The image encoded in the format with the properties as its metadata, as `write` would give for its
// plain encoding (HEIF is encoded once, with the metadata).
RefPtr<Data> encode(const Image&, ImageFormat, double quality, const Dictionary& properties, String* error = nullptr);

// A mutable copy of the properties with their orientations (top level and "{TIFF}") set to upright (1):
// decoded pixels are upright already, and an orientation copied from the source would turn them again.
RefPtr<Dictionary> uprightCopy(const Dictionary& properties);

} // namespace ImageProperties
} // namespace Orvex
