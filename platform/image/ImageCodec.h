#pragma once

#include "image/Image.h"
#include "runtime/Data.h"
#include <optional>
#include <span>

namespace Orvex {

class Dictionary;

enum class ImageFormat { Unknown, JPEG, PNG, GIF, HEIF };

struct PixelSize {
    int width { 0 };
    int height { 0 };
    bool operator==(const PixelSize&) const = default;
};

// Encoding and decoding of image files. The format is always told by the bytes, never by a name.
// Nothing throws: a failure answers null (with the reason in `error` when asked).
namespace ImageCodec {

ImageFormat formatOf(std::span<const uint8_t> bytes);
// The type identifier of a format ("public.jpeg", "public.png", "com.compuserve.gif", "public.heic"),
// null for Unknown.
String typeIdentifier(ImageFormat);

// The pixel extent of the first image as encoded (before any orientation is applied), read from the
// headers without decoding the pixels.
std::optional<PixelSize> pixelSize(std::span<const uint8_t> bytes);

struct DecodeOptions {
    // Pixels per point of the decoded image.
    double scale { 1 };
    // When positive, the decoder may give a smaller image whose width and height still both reach
    // this many pixels (or the encoded size, if smaller): JPEG decoders then scale in the DCT, which
    // is much faster than decoding everything and shrinking afterwards.
    int minimumPixelSize { 0 };
};

// The first image (every frame of an animated GIF), upright.
RefPtr<Image> decode(std::span<const uint8_t> bytes, const DecodeOptions& = {}, String* error = nullptr);

// JPEG at a quality from 0 to 1 (1 is the best); transparency is flattened onto black, as the
// platform's JPEG writer does.
RefPtr<Data> encodeJPEG(const Image&, double quality, String* error = nullptr);
RefPtr<Data> encodePNG(const Image&, String* error = nullptr);
// Every frame with its delay when animated; colours reduced to a palette of at most 256.
RefPtr<Data> encodeGIF(const Image&, String* error = nullptr);
// HEVC-coded HEIF (8-bit RGB, alpha kept in an auxiliary image); quality 1 is the best lossy setting.
RefPtr<Data> encodeHEIF(const Image&, double quality, String* error = nullptr);
RefPtr<Data> encode(const Image&, ImageFormat, double quality = 1.0, String* error = nullptr);

// The depth (disparity) or portrait-effects matte image stored beside the first image (HEIF only),
// as the platform hands auxiliary data around: "kCGImageAuxiliaryDataInfoData" (the pixel rows) and
// "kCGImageAuxiliaryDataInfoDataDescription" ("Width", "Height", "BytesPerRow", "PixelFormat").
// Null when there is none.
enum class AuxiliaryDataKind { Disparity, PortraitEffectsMatte };
RefPtr<Dictionary> auxiliaryData(std::span<const uint8_t> bytes, AuxiliaryDataKind);
// HEIF bytes whose auxiliary data of the given kinds is replaced and of the other kinds kept; the first
// image and its Exif metadata are coded again. Null, with the reason, when the bytes are not HEIF or the
// data is not one 8-bit component (as `auxiliaryData` gives it).
RefPtr<Data> replacingAuxiliaryData(
    std::span<const uint8_t> bytes, const Dictionary* disparity, const Dictionary* matte, String* error = nullptr);

} // namespace ImageCodec
} // namespace Orvex
