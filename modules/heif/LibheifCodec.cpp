// The HEIF module: the one place that speaks to libheif and, through it, to the video codecs
// (image/HeifModule.h).
#include "image/HeifModule.h"

#include "image/ImageCodecs.h"
#include "runtime/Dictionary.h"
#include <algorithm>
#include <cstring>
#include <libheif/heif.h>
#include <memory>

namespace Orvex::LibheifCodec {

using namespace ImageCodecs;

namespace {

// Lets a unique_ptr give a heif_context back through libheif's own release call, so each early
// return in the functions below frees it. The three deleters after it do the same for handles,
// images and encoders.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<heif_image, ImageDeleter>;
using EncoderPtr = std::unique_ptr<heif_encoder, EncoderDeleter>;

// Turns a libheif result into a yes or no, so that calls can sit directly in a condition: true
// means failure. `what` becomes the prefix of the message, before the colon. On success `error` is
// left untouched, and callers that want no message pass null.
bool failed(const heif_error& result, String* error, const char* what)
{
    if (result.code == heif_error_Ok)
        return false;
    if (error)
        *error = String(what) + String(": ") + String(result.message ? result.message : "unknown error");
    return true;
}

// The context reads the caller's bytes in place, so it must not outlive them.
ContextPtr openContext(std::span<const uint8_t> bytes, String* error)
{
    ContextPtr context(heif_context_alloc());
    if (!context)
        return nullptr;
    // Must come before the read, so that the limit of 32768 (1 << 15) already holds while the file
    // is parsed.
    heif_context_set_maximum_image_size_limit(context.get(), 1 << 15);
    if (failed(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr), error,
            "Invalid HEIF data"))
        return nullptr;
    return context;
}

HandlePtr primaryHandle(heif_context* context, String* error)
{
    heif_image_handle* handle = nullptr;
    if (failed(heif_context_get_primary_image_handle(context, &handle), error, "Invalid HEIF data"))
        return nullptr;
    return HandlePtr(handle);
}

// Decodes a handle into premultiplied pixels (with libheif's orientation transforms applied).
RefPtr<Bitmap> decodeHandle(heif_image_handle* handle, String* error)
{
    heif_image* decoded = nullptr;
    if (failed(heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr), error,
            "HEIF decoding failed"))
        return nullptr;
    ImagePtr image(decoded);
    int width = heif_image_get_width(decoded, heif_channel_interleaved);
    int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    auto bitmap = Bitmap::create(width, height);
    if (!plane || !bitmap) {
        if (error)
            *error = "HEIF decoding failed: no pixels";
        return nullptr;
    }
    bool premultiplied = heif_image_is_premultiplied_alpha(decoded);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + size_t(y) * stride;
        uint32_t* out = bitmap->row(y);
        for (int x = 0; x < width; ++x, in += 4) {
            // The decoded bytes come as R, G, B, A and the bitmap wants one 32-bit value with
            // alpha on top: 10 20 30 FF (hex) becomes 0xFF102030. Pixels flagged as premultiplied
            // are just repacked; multiplying them by alpha a second time would darken translucent
            // ones.
            if (premultiplied)
                out[x] = (uint32_t(in[3]) << 24) | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
            else
                out[x] = Bitmap::premultiply({ in[0], in[1], in[2], in[3] });
        }
    }
    return bitmap;
}

// Callback for heif_context_write. It appends, so output delivered in several pieces still ends up
// in order in the vector that `encode` passes as `userdata`.
heif_error writeToVector(heif_context*, const void* data, size_t size, void* userdata)
{
    auto* out = static_cast<std::vector<uint8_t>*>(userdata);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

// An auxiliary image as the platform hands auxiliary data around: the pixel rows of its first
// component and their description.
RefPtr<Dictionary> auxiliaryDictionary(heif_image_handle* handle, uint32_t pixelFormat)
{
    heif_image* decoded = nullptr;
    // Monochrome output puts the wanted component in a single Y plane, which is what gets read
    // below. No message is passed on: a failure here simply means no auxiliary data.
    heif_error result
        = heif_decode_image(handle, &decoded, heif_colorspace_monochrome, heif_chroma_monochrome, nullptr);
    if (result.code != heif_error_Ok)
        return nullptr;
    ImagePtr image(decoded);
    int width = heif_image_get_width(decoded, heif_channel_Y);
    int height = heif_image_get_height(decoded, heif_channel_Y);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_Y, &stride);
    if (!plane || width <= 0 || height <= 0)
        return nullptr;
    std::vector<uint8_t> rows;
    // Rows are copied one at a time to drop libheif's padding, which is why BytesPerRow below
    // equals the width. With width 100, stride 128 and height 50 the result is 5000 bytes, not
    // 6400.
    rows.reserve(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        rows.insert(rows.end(), plane + size_t(y) * stride, plane + size_t(y) * stride + width);
    auto description = Dictionary::create({
        { "Width", Value(int32_t(width)) },
        { "Height", Value(int32_t(height)) },
        { "BytesPerRow", Value(int32_t(width)) },
        { "PixelFormat", Value(int64_t(pixelFormat)) },
    });
    return Dictionary::create({
        { "kCGImageAuxiliaryDataInfoData", Data::create(std::move(rows), false) },
        { "kCGImageAuxiliaryDataInfoDataDescription", description },
    });
}

// Codes each auxiliary image losslessly as an image of the file of its own; `linkAuxiliaries` then makes
// it belong to the primary image.
bool encodeAuxiliaryImages(heif_context* context, const std::vector<AuxiliaryImage>& auxiliaries, String* error)
{
    heif_encoder* rawEncoder = nullptr;
    if (failed(
            heif_context_get_encoder_for_format(context, heif_compression_HEVC, &rawEncoder), error, "No HEIF encoder"))
        return false;
    EncoderPtr encoder(rawEncoder);
    // Set once, before the loop, since one encoder codes all the auxiliary images. It is separate
    // from the encoder in `encode`, whose lossy quality therefore does not reach them.
    if (failed(heif_encoder_set_lossless(encoder.get(), 1), error, "HEIF encoding failed"))
        return false;
    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    // A grid wrapper (the default for odd sizes) cannot be decoded as one component; a crop can.
    options->macOS_compatibility_workaround = 0;
    for (const auto& auxiliary : auxiliaries) {
        heif_image* raw = nullptr;
        if (failed(heif_image_create(
                       auxiliary.width, auxiliary.height, heif_colorspace_monochrome, heif_chroma_monochrome, &raw),
                error, "HEIF encoding failed"))
            return false;
        ImagePtr image(raw);
        if (failed(heif_image_add_plane(raw, heif_channel_Y, auxiliary.width, auxiliary.height, 8), error,
                "HEIF encoding failed"))
            return false;
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(raw, heif_channel_Y, &stride);
        for (int y = 0; y < auxiliary.height; ++y)
            std::memcpy(
                plane + size_t(y) * stride, auxiliary.pixels.data() + size_t(y) * auxiliary.width, auxiliary.width);
        // No handle is asked for: the item's id is found again from the written file in
        // `linkAuxiliaries`, which depends on the images being coded in the order of the list.
        if (failed(heif_context_encode_image(context, raw, encoder.get(), options.get(), nullptr), error,
                "HEIF encoding failed"))
            return false;
    }
    return true;
}

// The written file with its auxiliary images attached to the primary image; empty when that fails.
std::vector<uint8_t> linkAuxiliaries(std::span<const uint8_t> file, const std::vector<AuxiliaryImage>& auxiliaries)
{
    ContextPtr context = openContext(file, nullptr);
    heif_item_id primary = 0;
    if (!context || heif_context_get_primary_image_ID(context.get(), &primary).code != heif_error_Ok)
        return {};
    // Until they are attached the auxiliary images stand beside the primary one, in the order coded.
    int count = heif_context_get_number_of_top_level_images(context.get());
    std::vector<heif_item_id> ids(std::max(count, 0));
    count = heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), count);
    ids.resize(std::max(count, 0));
    // What remains without the primary id are the auxiliary images, and sorting restores the
    // coding order on the premise that ids rise as images are added. Ids 3, 1, 2 with primary 1
    // become 2, 3, which pair with auxiliaries 0 and 1.
    std::erase(ids, primary);
    std::sort(ids.begin(), ids.end());
    // Links are made by position, so a differing count could give an image the wrong type. The
    // empty result makes `encode` report an error instead.
    if (ids.size() != auxiliaries.size())
        return {};
    std::vector<AuxiliaryLink> links;
    for (size_t i = 0; i < ids.size(); ++i)
        links.push_back({ ids[i], auxiliaries[i].type });
    return linkAuxiliaryImages(file, primary, links);
}

} // namespace

// Reads the size without decoding pixels. The ispe values are the coded size before rotation or
// cropping, so they can differ from the size of the bitmap `decode` yields: a picture stored as
// 4000 by 3000 and turned by 90 degrees still reports 4000 by 3000.
std::optional<PixelSize> pixelSize(std::span<const uint8_t> bytes)
{
    ContextPtr context = openContext(bytes, nullptr);
    if (!context)
        return std::nullopt;
    HandlePtr handle = primaryHandle(context.get(), nullptr);
    if (!handle)
        return std::nullopt;
    return PixelSize { heif_image_handle_get_ispe_width(handle.get()),
        heif_image_handle_get_ispe_height(handle.get()) };
}

RefPtr<Image> decode(std::span<const uint8_t> bytes, const ImageCodec::DecodeOptions& options, String* error)
{
    ContextPtr context = openContext(bytes, error);
    if (!context)
        return nullptr;
    HandlePtr handle = primaryHandle(context.get(), error);
    if (!handle)
        return nullptr;
    // Checked before decoding, so an oversized picture costs no pixel memory. The product is
    // formed in 64 bits, so it cannot overflow before the comparison.
    if (static_cast<uint64_t>(heif_image_handle_get_width(handle.get())) * heif_image_handle_get_height(handle.get())
        > Bitmap::maximumPixelCount) {
        if (error)
            *error = "HEIF image too large";
        return nullptr;
    }
    return Image::create(decodeHandle(handle.get(), error), options.scale);
}

// The order matters: the bitmap is coded first, because libheif makes the first image of a new
// context the primary one, then Exif is hung on its handle, then the auxiliary images are added
// and the file is written. Attaching them needs a finished file, so `linkAuxiliaries` works on the
// output bytes afterwards.
RefPtr<Data> encode(const Bitmap& bitmap, double quality, std::span<const uint8_t> exif,
    const std::vector<AuxiliaryImage>& auxiliaries, String* error)
{
    ContextPtr context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context
        || failed(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder), error,
            "No HEIF encoder"))
        return nullptr;
    EncoderPtr encoder(rawEncoder);
    // Maps 0 to 1 onto libheif's 0 to 100 with rounding, then clamps: 0.756 gives 76.1 and so 76,
    // while 1.2 gives 120 and is held at 100.
    int q = static_cast<int>(quality * 100 + 0.5);
    heif_encoder_set_lossy_quality(encoder.get(), q < 0 ? 0 : (q > 100 ? 100 : q));

    // Decides the layout for the whole picture: four bytes per pixel with alpha, three without.
    // The image's chroma and the writing loop must agree on it, or the pixels after the first
    // would land in the wrong place.
    bool alpha = bitmap.hasTransparency();
    heif_image* raw = nullptr;
    if (failed(heif_image_create(bitmap.width(), bitmap.height(), heif_colorspace_RGB,
                   alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw),
            error, "HEIF encoding failed"))
        return nullptr;
    ImagePtr image(raw);
    if (failed(heif_image_add_plane(raw, heif_channel_interleaved, bitmap.width(), bitmap.height(), 8), error,
            "HEIF encoding failed"))
        return nullptr;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t* out = plane + size_t(y) * stride;
        const uint32_t* line = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            // The bitmap stores premultiplied values and the file gets straight ones, so alpha is
            // divided out again. An opaque pixel needs only its channels pulled apart: 0xFF102030
            // gives red 10, green 20, blue 30 in hex.
            PixelRGBA p = alpha ? Bitmap::unpremultiply(line[x])
                                : PixelRGBA { uint8_t(line[x] >> 16), uint8_t(line[x] >> 8), uint8_t(line[x]), 255 };
            *out++ = p.red;
            *out++ = p.green;
            *out++ = p.blue;
            if (alpha)
                *out++ = p.alpha;
        }
    }
    heif_image_handle* rawHandle = nullptr;
    if (failed(heif_context_encode_image(context.get(), raw, encoder.get(), nullptr, &rawHandle), error,
            "HEIF encoding failed"))
        return nullptr;
    HandlePtr handle(rawHandle);
    if (!exif.empty()) {
        // The Exif item starts with the offset of the TIFF header within it.
        std::vector<uint8_t> item { 0, 0, 0, 0 };
        item.insert(item.end(), exif.begin(), exif.end());
        if (failed(
                heif_context_add_exif_metadata(context.get(), handle.get(), item.data(), static_cast<int>(item.size())),
                error, "HEIF encoding failed"))
            return nullptr;
    }
    if (!auxiliaries.empty() && !encodeAuxiliaryImages(context.get(), auxiliaries, error))
        return nullptr;
    std::vector<uint8_t> out;
    heif_writer writer { 1, writeToVector };
    if (failed(heif_context_write(context.get(), &writer, &out), error, "HEIF encoding failed"))
        return nullptr;
    if (!auxiliaries.empty()) {
        out = linkAuxiliaries(out, auxiliaries);
        if (out.empty()) {
            if (error)
                *error = "HEIF encoding failed: the auxiliary images could not be attached";
            return nullptr;
        }
    }
    return Data::create(std::move(out));
}

std::vector<uint8_t> exif(std::span<const uint8_t> bytes)
{
    ContextPtr context = openContext(bytes, nullptr);
    if (!context)
        return {};
    HandlePtr handle = primaryHandle(context.get(), nullptr);
    if (!handle)
        return {};
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) != 1)
        return {};
    size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    if (size < 4)
        return {};
    std::vector<uint8_t> item(size);
    if (heif_image_handle_get_metadata(handle.get(), id, item.data()).code != heif_error_Ok)
        return {};
    // The block opens with a big-endian offset counted from just after the field itself. For a
    // 100-byte block with offset 6 the data starts at byte 10 and is 90 bytes long.
    uint32_t offset = (uint32_t(item[0]) << 24) | (uint32_t(item[1]) << 16) | (uint32_t(item[2]) << 8) | item[3];
    // `size` is at least 4 here, so the subtraction cannot wrap; without the test a large offset
    // would start the copy past the end of `item`.
    if (offset > size - 4)
        return {};
    return std::vector<uint8_t>(item.begin() + 4 + offset, item.end());
}

// Disparity comes from the depth image libheif links to the primary one, while other kinds are
// taken as a request for the portrait matte, found by its type string. The result is null both
// when the file has no such image and when it cannot be decoded.
RefPtr<Dictionary> auxiliaryData(std::span<const uint8_t> bytes, AuxiliaryKind kind)
{
    ContextPtr context = openContext(bytes, nullptr);
    if (!context)
        return nullptr;
    HandlePtr handle = primaryHandle(context.get(), nullptr);
    if (!handle)
        return nullptr;
    if (kind == AuxiliaryKind::Disparity) {
        heif_item_id id = 0;
        if (!heif_image_handle_has_depth_image(handle.get())
            || heif_image_handle_get_list_of_depth_image_IDs(handle.get(), &id, 1) != 1)
            return nullptr;
        heif_image_handle* depth = nullptr;
        if (heif_image_handle_get_depth_image_handle(handle.get(), id, &depth).code != heif_error_Ok)
            return nullptr;
        HandlePtr depthHandle(depth);
        return auxiliaryDictionary(depth, oneComponent8);
    }
    int count = heif_image_handle_get_number_of_auxiliary_images(handle.get(), 0);
    if (count <= 0)
        return nullptr;
    std::vector<heif_item_id> ids(count);
    count = heif_image_handle_get_list_of_auxiliary_image_IDs(handle.get(), 0, ids.data(), count);
    for (int i = 0; i < count; ++i) {
        heif_image_handle* aux = nullptr;
        if (heif_image_handle_get_auxiliary_image_handle(handle.get(), ids[i], &aux).code != heif_error_Ok)
            continue;
        HandlePtr auxHandle(aux);
        const char* type = nullptr;
        if (heif_image_handle_get_auxiliary_type(aux, &type).code != heif_error_Ok || !type)
            continue;
        // The type text is freed on the next line, so the match is taken first. A match anywhere
        // in the text counts, so what surrounds the word does not matter.
        bool matte = strstr(type, "portraiteffectsmatte") != nullptr;
        heif_image_handle_free_auxiliary_types(aux, &type);
        if (matte)
            return auxiliaryDictionary(aux, oneComponent8);
    }
    return nullptr;
}

} // namespace Orvex::LibheifCodec

// C linkage keeps the exported name unmangled, so it can be looked up by name in the built
// library. The functions are listed by position and must follow the order HeifModule expects.
extern "C" __attribute__((visibility("default"))) const Orvex::HeifModule* orvexHeifModule()
{
    using namespace Orvex::LibheifCodec;
    static const Orvex::HeifModule module { Orvex::HeifModule::description.version, pixelSize, decode, encode, exif,
        auxiliaryData };
    return &module;
}
