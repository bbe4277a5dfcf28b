/*
 * Reads and writes image metadata around the codecs: format, size and the path to take are settled
 * here, while a loadable module parses and builds the metadata itself. Reading still gives the
 * basic properties without that module, but writing needs it for every format except GIF. HEIF is
 * decoded and encoded again with a new Exif block, whereas JPEG and PNG bytes go to the module to
 * be rewritten.
 */
#include "image/ImageProperties.h"

#include "image/ImageCodecs.h"
#include "image/MetadataModule.h"
#include "modules/ModuleLoader.h"

namespace Orvex::ImageProperties {

RefPtr<Dictionary> read(std::span<const uint8_t> bytes)
{
    ImageFormat format = ImageCodec::formatOf(bytes);
    std::optional<PixelSize> size = ImageCodec::pixelSize(bytes);
    if (format == ImageFormat::Unknown || !size)
        return nullptr;
    auto properties = Dictionary::create();
    properties->set("ColorModel", "RGB");
    properties->set("Depth", Value(int32_t(8)));
    properties->set("PixelWidth", Value(int32_t(size->width)));
    properties->set("PixelHeight", Value(int32_t(size->height)));
    // Without the metadata module the image's own properties are still known.
    if (const MetadataModule* module = loadModule<MetadataModule>())
        module->addMetadata(*properties, bytes, format);
    return properties;
}

RefPtr<Data> write(std::span<const uint8_t> bytes, const Dictionary& properties, String* error)
{
    ImageFormat format = ImageCodec::formatOf(bytes);
    auto fail = [&](const String& reason) -> RefPtr<Data> {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (format == ImageFormat::Unknown || !ImageCodec::pixelSize(bytes))
        return fail("Not an image");
    // GIF returns before the module is loaded, so its unchanged copy is available even without
    // metadata support.
    if (format == ImageFormat::GIF)
        return Data::create(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    String missing;
    const MetadataModule* module = loadModule<MetadataModule>(&missing);
    if (!module)
        return fail(missing);
    if (format == ImageFormat::HEIF) {
        // HEIF files are written whole: the image is decoded and coded again with the new Exif item
        // and the file's own depth and matte images.
        String reason;
        RefPtr<Image> image = ImageCodec::decode(bytes, {}, &reason);
        if (!image)
            return fail(reason);
        std::vector<ImageCodecs::AuxiliaryImage> auxiliaries;
        for (const char* type : { ImageCodecs::disparityAuxiliaryType, ImageCodecs::matteAuxiliaryType }) {
            if (auto auxiliary = ImageCodecs::heifAuxiliaryImage(bytes, type))
                auxiliaries.push_back(std::move(*auxiliary));
        }
        return ImageCodecs::encodeHEIF(image->bitmap(), 1.0, module->exifBlock(properties), auxiliaries, error);
    }
    return module->rewrite(bytes, properties, error);
}

RefPtr<Data> encode(const Image& image, ImageFormat format, double quality, const Dictionary& properties, String* error)
{
    // Going through write would decode the fresh file and code it again at 1.0, a second lossy
    // pass that also sets aside the requested quality. The Exif block is therefore built first and
    // passed to the one encoding.
    if (format == ImageFormat::HEIF) {
        const MetadataModule* module = loadModule<MetadataModule>(error);
        return module ? ImageCodecs::encodeHEIF(image.bitmap(), quality, module->exifBlock(properties), {}, error)
                      : nullptr;
    }
    RefPtr<Data> plain = ImageCodec::encode(image, format, quality, error);
    // GIF can stop here, as write would only copy its bytes.
    if (!plain || format == ImageFormat::GIF)
        return plain;
    return write(plain->span(), properties, error);
}

RefPtr<Dictionary> uprightCopy(const Dictionary& properties)
{
    RefPtr<Dictionary> copy = properties.mutableCopy();
    // Set only where already present, so the copy gains no orientation that the source lacked.
    if (copy->contains("Orientation"))
        copy->set("Orientation", Value(int32_t(1)));
    if (Dictionary* tiff = copy->get("{TIFF}").asDictionary(); tiff && tiff->contains("Orientation")) {
        // The section is edited in a copy of its own and then put back, so the dictionary nested
        // in the caller's properties is not the one changed.
        RefPtr<Dictionary> tiffCopy = tiff->mutableCopy();
        tiffCopy->set("Orientation", Value(int32_t(1)));
        copy->set("{TIFF}", tiffCopy);
    }
    return copy;
}

} // namespace Orvex::ImageProperties
