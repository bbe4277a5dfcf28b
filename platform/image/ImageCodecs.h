#pragma once

// The per-format halves of ImageCodec, for the codec files and the metadata reader only. The GIF and
// HEIF halves forward to their modules (image/GifModule.h, image/HeifModule.h); without one, its bytes
// are still recognised, but decoding and encoding fail with the reason.

#include "image/ImageCodec.h"
#include <string>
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
// A one-component 8-bit image stored beside the primary one, of the kind its type names.
struct AuxiliaryImage {
    std::string type;
    int width { 0 };
    int height { 0 };
    // The rows one after another, `width` bytes each.
    std::vector<uint8_t> pixels;
};
// The auxiliary types written: the standard one of depth, and one of our own for the portrait-effects
// matte (readers find a matte by "portraiteffectsmatte" in its type).
inline constexpr const char* disparityAuxiliaryType = "urn:mpeg:hevc:2015:auxid:2";
inline constexpr const char* matteAuxiliaryType = "urn:orvex:photo:aux:portraiteffectsmatte";
// The pixel format of one 8-bit component, as the platform names it ('L008').
inline constexpr uint32_t oneComponent8 = 0x4C303038;

// `exif` is a TIFF-structured Exif block (no "Exif\0\0" prefix) stored with the image when not empty;
// the auxiliary images are coded losslessly.
RefPtr<Data> encodeHEIF(const Bitmap&, double quality, std::span<const uint8_t> exif,
    const std::vector<AuxiliaryImage>& auxiliaries, String* error);
// The TIFF-structured Exif block of the primary image, empty when there is none.
std::vector<uint8_t> heifExif(std::span<const uint8_t>);
// The depth (disparity) or portrait-effects matte auxiliary image of the primary image as an
// auxiliary data dictionary, or null.
enum class AuxiliaryKind { Disparity, PortraitEffectsMatte };
RefPtr<Dictionary> heifAuxiliaryData(std::span<const uint8_t>, AuxiliaryKind);
// The auxiliary image an auxiliary data dictionary describes (one 8-bit component), or none.
std::optional<AuxiliaryImage> auxiliaryImage(const Dictionary&, const char* type);
// The file's own auxiliary image of the kind the type names, or none.
std::optional<AuxiliaryImage> heifAuxiliaryImage(std::span<const uint8_t>, const char* type);

// The file with each listed item made an auxiliary image of the primary item; empty when the file's
// boxes are not laid out as the codec library writes them.
struct AuxiliaryLink {
    uint32_t item;
    std::string type;
};
std::vector<uint8_t> linkAuxiliaryImages(
    std::span<const uint8_t> file, uint32_t primary, const std::vector<AuxiliaryLink>&);

// The orientation (1 to 8) in a TIFF-structured Exif block; 1 when there is none.
int exifOrientation(std::span<const uint8_t> tiff);
// The bitmap turned upright for an Exif orientation.
RefPtr<Bitmap> applyOrientation(RefPtr<Bitmap>, int orientation);

} // namespace ImageCodecs
} // namespace Orvex
