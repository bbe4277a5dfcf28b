/*
 * Forwards each HEIF operation to a table of function pointers in a loadable module, which every
 * forwarder requests from the loader for itself. Without the module a forwarder gives an empty
 * result, and only decoding and encoding pass an error string on, since the other queries have no
 * such parameter. Auxiliary images take a second step: the module's dictionary is checked and
 * unpacked into gapless 8-bit rows, the form the encoder is handed.
 */
#include "image/HeifModule.h"

#include "modules/ModuleLoader.h"
#include "runtime/Dictionary.h"
#include <cstring>

namespace Orvex::ImageCodecs {

namespace {

const HeifModule* heifModule(String* error)
{
    return loadModule<HeifModule>(error);
}

} // namespace

std::optional<PixelSize> heifSize(std::span<const uint8_t> bytes)
{
    const HeifModule* module = heifModule(nullptr);
    return module ? module->pixelSize(bytes) : std::nullopt;
}

RefPtr<Image> decodeHEIF(std::span<const uint8_t> bytes, const ImageCodec::DecodeOptions& options, String* error)
{
    const HeifModule* module = heifModule(error);
    return module ? module->decode(bytes, options, error) : nullptr;
}

RefPtr<Data> encodeHEIF(const Bitmap& bitmap, double quality, std::span<const uint8_t> exif,
    const std::vector<AuxiliaryImage>& auxiliaries, String* error)
{
    const HeifModule* module = heifModule(error);
    return module ? module->encode(bitmap, quality, exif, auxiliaries, error) : nullptr;
}

std::vector<uint8_t> heifExif(std::span<const uint8_t> bytes)
{
    const HeifModule* module = heifModule(nullptr);
    return module ? module->exif(bytes) : std::vector<uint8_t>();
}

RefPtr<Dictionary> heifAuxiliaryData(std::span<const uint8_t> bytes, AuxiliaryKind kind)
{
    const HeifModule* module = heifModule(nullptr);
    return module ? module->auxiliaryData(bytes, kind) : nullptr;
}

std::optional<AuxiliaryImage> auxiliaryImage(const Dictionary& auxiliaryData, const char* type)
{
    Data* pixels = auxiliaryData.get("kCGImageAuxiliaryDataInfoData").as<Data>();
    Dictionary* description = auxiliaryData.get("kCGImageAuxiliaryDataInfoDataDescription").asDictionary();
    if (!pixels || !description)
        return std::nullopt;
    int64_t width = description->get("Width").longLongValue();
    int64_t height = description->get("Height").longLongValue();
    int64_t bytesPerRow = description->get("BytesPerRow").longLongValue();
    // The last row need not be padded, so only its width counts: 100 pixels by 3 rows at 128 bytes
    // per row needs 2 * 128 + 100 = 356 bytes, not 384. The sides are tested first, so height - 1
    // is never negative here, and their cap of 32768 lets both narrow to int below.
    if (description->get("PixelFormat").longLongValue() != oneComponent8 || width <= 0 || height <= 0
        || width > (1 << 15) || height > (1 << 15) || bytesPerRow < width
        || uint64_t(pixels->length()) < uint64_t(bytesPerRow) * uint64_t(height - 1) + uint64_t(width))
        return std::nullopt;
    AuxiliaryImage image { type, int(width), int(height), {} };
    image.pixels.reserve(size_t(width) * size_t(height));
    auto bytes = pixels->span();
    for (int64_t y = 0; y < height; ++y) {
        // Takes width bytes and leaves the row padding behind: with a width of 100 and 128 bytes
        // per row, row 2 gives bytes 256 to 355.
        auto row = bytes.subspan(size_t(y * bytesPerRow), size_t(width));
        image.pixels.insert(image.pixels.end(), row.begin(), row.end());
    }
    return image;
}

std::optional<AuxiliaryImage> heifAuxiliaryImage(std::span<const uint8_t> bytes, const char* type)
{
    // Every type other than the disparity one is read as a matte, and the result still carries the
    // type that was passed in.
    bool disparity = std::strcmp(type, disparityAuxiliaryType) == 0;
    RefPtr<Dictionary> data
        = heifAuxiliaryData(bytes, disparity ? AuxiliaryKind::Disparity : AuxiliaryKind::PortraitEffectsMatte);
    return data ? auxiliaryImage(*data, type) : std::nullopt;
}

} // namespace Orvex::ImageCodecs
