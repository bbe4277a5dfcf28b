#pragma once

// The per-format halves of ImageCodec, for the codec files and the metadata reader only.

#include "image/ImageCodec.h"
#include <vector>

namespace Orvex {

class Dictionary;

namespace ImageCodecs {

RefPtr<Image> decodeJPEG(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error);
std::optional<PixelSize> jpegSize(std::span<const uint8_t>);
RefPtr<Data> encodeJPEG(const Bitmap&, double quality, String* error);

RefPtr<Image> decodePNG(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error);
std::optional<PixelSize> pngSize(std::span<const uint8_t>);
RefPtr<Data> encodePNG(const Bitmap&, String* error);

RefPtr<Image> decodeGIF(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error);
std::optional<PixelSize> gifSize(std::span<const uint8_t>);
RefPtr<Data> encodeGIF(const Image&, String* error);

RefPtr<Image> decodeHEIF(std::span<const uint8_t>, const ImageCodec::DecodeOptions&, String* error);
std::optional<PixelSize> heifSize(std::span<const uint8_t>);
// `exif` is a TIFF-structured Exif block (no "Exif\0\0" prefix) stored with the image when not empty.
RefPtr<Data> encodeHEIF(const Bitmap&, double quality, std::span<const uint8_t> exif, String* error);
// The TIFF-structured Exif block of the primary image, empty when there is none.
std::vector<uint8_t> heifExif(std::span<const uint8_t>);
// The depth (disparity) or portrait-effects matte auxiliary image of the primary image as an
// auxiliary data dictionary, or null.
enum class AuxiliaryKind { Disparity, PortraitEffectsMatte };
RefPtr<Dictionary> heifAuxiliaryData(std::span<const uint8_t>, AuxiliaryKind);

// The orientation (1 to 8) in a TIFF-structured Exif block; 1 when there is none.
int exifOrientation(std::span<const uint8_t> tiff);
// The bitmap turned upright for an Exif orientation.
RefPtr<Bitmap> applyOrientation(RefPtr<Bitmap>, int orientation);

} // namespace ImageCodecs
} // namespace Orvex
