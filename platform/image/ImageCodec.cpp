/*
 * Recognises an image by its leading bytes and hands it to the matching per-format function to be
 * measured or decoded, while encoding goes by the format the caller names. Replacing auxiliary
 * data is the one operation with several steps: it decodes the HEIF image, gathers auxiliary
 * images from the caller or the file, and encodes everything again.
 */
#include "image/ImageCodec.h"

#include "image/ImageCodecs.h"
#include "runtime/Dictionary.h"
#include <cstring>

namespace Orvex::ImageCodec {

ImageFormat formatOf(std::span<const uint8_t> bytes)
{
    // The length test comes first, so memcmp never reads past the end, and short or empty input
    // simply matches nothing. The brand test at offset 8, for example, needs at least 12 bytes.
    auto startsWith = [&](const char* magic, size_t length, size_t at = 0) {
        return bytes.size() >= at + length && !memcmp(bytes.data() + at, magic, length);
    };
    if (startsWith("\xFF\xD8\xFF", 3))
        return ImageFormat::JPEG;
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return ImageFormat::PNG;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return ImageFormat::GIF;
    // The box type sits at byte 4, after a four-byte size, and the major brand at byte 8. Only
    // that brand is compared, so a file that names one of these merely among its compatible brands
    // stays Unknown.
    if (startsWith("ftyp", 4, 4)) {
        for (const char* brand : { "heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1" }) {
            if (startsWith(brand, 4, 8))
                return ImageFormat::HEIF;
        }
    }
    return ImageFormat::Unknown;
}

String typeIdentifier(ImageFormat format)
{
    switch (format) {
    case ImageFormat::JPEG:
        return "public.jpeg";
    case ImageFormat::PNG:
        return "public.png";
    case ImageFormat::GIF:
        return "com.compuserve.gif";
    case ImageFormat::HEIF:
        return "public.heif";
    case ImageFormat::Unknown:
        break;
    }
    return {};
}

std::optional<PixelSize> pixelSize(std::span<const uint8_t> bytes)
{
    std::optional<PixelSize> size;
    switch (formatOf(bytes)) {
    case ImageFormat::JPEG:
        size = ImageCodecs::jpegSize(bytes);
        break;
    case ImageFormat::PNG:
        size = ImageCodecs::pngSize(bytes);
        break;
    case ImageFormat::GIF:
        size = ImageCodecs::gifSize(bytes);
        break;
    case ImageFormat::HEIF:
        size = ImageCodecs::heifSize(bytes);
        break;
    case ImageFormat::Unknown:
        break;
    }
    // A header that gives a zero or negative side counts as having no size, so callers need not
    // test the sides again.
    if (size && (size->width <= 0 || size->height <= 0))
        return std::nullopt;
    return size;
}

RefPtr<Image> decode(std::span<const uint8_t> bytes, const DecodeOptions& options, String* error)
{
    switch (formatOf(bytes)) {
    case ImageFormat::JPEG:
        return ImageCodecs::decodeJPEG(bytes, options, error);
    case ImageFormat::PNG:
        return ImageCodecs::decodePNG(bytes, options, error);
    case ImageFormat::GIF:
        return ImageCodecs::decodeGIF(bytes, options, error);
    case ImageFormat::HEIF:
        return ImageCodecs::decodeHEIF(bytes, options, error);
    case ImageFormat::Unknown:
        break;
    }
    if (error)
        *error = "Not an image";
    return nullptr;
}

RefPtr<Data> encodeJPEG(const Image& image, double quality, String* error)
{
    return ImageCodecs::encodeJPEG(image.bitmap(), quality, error);
}

RefPtr<Data> encodePNG(const Image& image, String* error)
{
    return ImageCodecs::encodePNG(image.bitmap(), error);
}

RefPtr<Data> encodeGIF(const Image& image, String* error)
{
    return ImageCodecs::encodeGIF(image, error);
}

RefPtr<Data> encodeHEIF(const Image& image, double quality, String* error)
{
    return ImageCodecs::encodeHEIF(image.bitmap(), quality, {}, {}, error);
}

RefPtr<Data> encode(const Image& image, ImageFormat format, double quality, String* error)
{
    switch (format) {
    case ImageFormat::JPEG:
        return encodeJPEG(image, quality, error);
    case ImageFormat::PNG:
        return encodePNG(image, error);
    case ImageFormat::GIF:
        return encodeGIF(image, error);
    case ImageFormat::HEIF:
        return encodeHEIF(image, quality, error);
    case ImageFormat::Unknown:
        break;
    }
    if (error)
        *error = "Unknown image format";
    return nullptr;
}

RefPtr<Dictionary> auxiliaryData(std::span<const uint8_t> bytes, AuxiliaryDataKind kind)
{
    // Other formats answer null here, before the HEIF module is asked for.
    if (formatOf(bytes) != ImageFormat::HEIF)
        return nullptr;
    return ImageCodecs::heifAuxiliaryData(bytes,
        kind == AuxiliaryDataKind::Disparity ? ImageCodecs::AuxiliaryKind::Disparity
                                             : ImageCodecs::AuxiliaryKind::PortraitEffectsMatte);
}

RefPtr<Data> replacingAuxiliaryData(
    std::span<const uint8_t> bytes, const Dictionary* disparity, const Dictionary* matte, String* error)
{
    if (formatOf(bytes) != ImageFormat::HEIF) {
        if (error)
            *error = "Only HEIF images carry auxiliary data";
        return nullptr;
    }
    // Default options leave minimumPixelSize at 0, so no reduced image is requested before the
    // pixels are coded again.
    RefPtr<Image> image = ImageCodecs::decodeHEIF(bytes, {}, error);
    if (!image)
        return nullptr;
    std::vector<ImageCodecs::AuxiliaryImage> auxiliaries;
    // A null dictionary means keep: that kind is then read from the file itself. Passing only a
    // matte therefore replaces the matte and carries the file's disparity over.
    for (auto [given, type] : { std::pair { disparity, ImageCodecs::disparityAuxiliaryType },
             std::pair { matte, ImageCodecs::matteAuxiliaryType } }) {
        auto auxiliary
            = given ? ImageCodecs::auxiliaryImage(*given, type) : ImageCodecs::heifAuxiliaryImage(bytes, type);
        // Only a dictionary the caller gave is an error when it cannot be converted; a kind the
        // file does not hold is left out of the result.
        if (given && !auxiliary) {
            if (error)
                *error = "Auxiliary data must be one 8-bit component";
            return nullptr;
        }
        if (auxiliary)
            auxiliaries.push_back(std::move(*auxiliary));
    }
    // The Exif block is read from the source bytes because the decoded image holds no metadata;
    // without it the new file would lose its Exif.
    return ImageCodecs::encodeHEIF(image->bitmap(), 1.0, ImageCodecs::heifExif(bytes), auxiliaries, error);
}

} // namespace Orvex::ImageCodec
