/*
 * Reads and writes PNG through libpng's simplified interface, whose calls are bound at run time
 * rather than linked. pngSize stops after the header; decodePNG goes on to read the pixels as
 * straight RGBA bytes and premultiplies them into a Bitmap. encodePNG goes the opposite way: it
 * undoes the premultiplication and has libpng write the bytes to memory. The three try the load
 * before anything else, because png() and ReadImage work only once it has succeeded.
 */
#include "image/ImageCodecs.h"

#include "modules/SystemLibrary.h"
#include <cstring>
#include <png.h>

namespace Orvex::ImageCodecs {

namespace {

// Two steps are needed because # does not expand its argument: the outer macro expands the version
// macro first, so a macro defined as 16 becomes "16" and not its own name.
#define ORVEX_PNG_STRINGIFY(text) #text
#define ORVEX_PNG_NUMBER_TEXT(number) ORVEX_PNG_STRINGIFY(number)

// libpng's simplified interface, opened at the first PNG of the process (modules/SystemLibrary.h).
struct PngLibrary {
    decltype(&::png_image_begin_read_from_memory) image_begin_read_from_memory { nullptr };
    decltype(&::png_image_finish_read) image_finish_read { nullptr };
    decltype(&::png_image_free) image_free { nullptr };
    decltype(&::png_image_write_to_memory) image_write_to_memory { nullptr };
};

// The library's calls; null, with the reason for people, when it cannot be loaded.
const PngLibrary* loadPngLibrary(String* reason = nullptr)
{
    // A static local, so the library is looked for once and a failure is remembered like a
    // success. The file name comes from the header's version numbers, which keeps png_image and
    // the call signatures in step with the library opened.
    static const LoadedLibrary<PngLibrary> loaded = loadLibrary<PngLibrary>(
        "libpng" ORVEX_PNG_NUMBER_TEXT(PNG_LIBPNG_VER_DLLNUM) ".so." ORVEX_PNG_NUMBER_TEXT(PNG_LIBPNG_VER_SONUM), "PNG images",
        [](SystemLibrary& library, PngLibrary& calls) {
            library.bind("png_image_begin_read_from_memory", calls.image_begin_read_from_memory);
            library.bind("png_image_finish_read", calls.image_finish_read);
            library.bind("png_image_free", calls.image_free);
            library.bind("png_image_write_to_memory", calls.image_write_to_memory);
        });
    return loaded.callsOrReason(reason);
}

// The calls, for the code past a successful load.
const PngLibrary& png()
{
    // Dereferenced without a check: a caller that has not seen loadPngLibrary() succeed would go
    // through a null pointer here.
    return *loadPngLibrary();
}

// Owns libpng's read state, so that every return path after a begun read frees it. Construct it
// only after a successful load, since the destructor goes through png().
struct ReadImage {
    png_image image;
    ReadImage()
    {
        // libpng expects the structure zeroed with the version set before the first call.
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~ReadImage() { png().image_free(&image); }
};

} // namespace

std::optional<PixelSize> pngSize(std::span<const uint8_t> bytes)
{
    if (!loadPngLibrary())
        return std::nullopt;
    ReadImage read;
    if (!png().image_begin_read_from_memory(&read.image, bytes.data(), bytes.size()))
        return std::nullopt;
    return PixelSize { static_cast<int>(read.image.width), static_cast<int>(read.image.height) };
}

RefPtr<Image> decodePNG(std::span<const uint8_t> bytes, const ImageCodec::DecodeOptions& options, String* error)
{
    if (!loadPngLibrary(error))
        return nullptr;
    ReadImage read;
    if (!png().image_begin_read_from_memory(&read.image, bytes.data(), bytes.size())) {
        if (error)
            *error = String("Invalid PNG data: ") + String(read.image.message);
        return nullptr;
    }
    // Asked before the pixel buffer below is allocated, so a size that Bitmap refuses costs no
    // more than reading the header.
    auto bitmap = Bitmap::create(read.image.width, read.image.height);
    if (!bitmap) {
        if (error)
            *error = "PNG image too large";
        return nullptr;
    }
    // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
    // which depends on it. libpng then converts palette, grey and 16-bit images to four 8-bit
    // channels: 10 x 5 pixels take 200 bytes.
    read.image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> straight(PNG_IMAGE_SIZE(read.image));
    // A row stride of 0 means rows without padding, which lets the input pointer below run on from
    // one row to the next.
    if (!png().image_finish_read(&read.image, nullptr, straight.data(), 0, nullptr)) {
        if (error)
            *error = String("Invalid PNG data: ") + String(read.image.message);
        return nullptr;
    }
    const uint8_t* in = straight.data();
    for (int y = 0; y < bitmap->height(); ++y) {
        uint32_t* out = bitmap->row(y);
        for (int x = 0; x < bitmap->width(); ++x, in += 4)
            out[x] = Bitmap::premultiply({ in[0], in[1], in[2], in[3] });
    }
    return Image::create(std::move(bitmap), options.scale);
}

RefPtr<Data> encodePNG(const Bitmap& bitmap, String* error)
{
    if (!loadPngLibrary(error))
        return nullptr;
    // An opaque bitmap is written without an alpha channel: 100 x 50 pixels take 15000 bytes
    // instead of 20000.
    bool alpha = bitmap.hasTransparency();
    int channels = alpha ? 4 : 3;
    std::vector<uint8_t> straight(size_t(bitmap.width()) * bitmap.height() * channels);
    uint8_t* out = straight.data();
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint32_t* line = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            PixelRGBA p = Bitmap::unpremultiply(line[x]);
            // Without transparency the colour bytes are taken from the word as they are: 0x336699
            // in the low 24 bits gives 51, 102, 153.
            if (!alpha)
                p = { uint8_t(line[x] >> 16), uint8_t(line[x] >> 8), uint8_t(line[x]), 255 };
            *out++ = p.red;
            *out++ = p.green;
            *out++ = p.blue;
            if (alpha)
                *out++ = p.alpha;
        }
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = bitmap.width();
    image.height = bitmap.height();
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no output memory libpng only reports the size needed, which the buffer for the second
    // call is made from.
    if (!png().image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr)) {
        if (error)
            *error = String("PNG encoding failed: ") + String(image.message);
        png().image_free(&image);
        return nullptr;
    }
    std::vector<uint8_t> encoded(size);
    if (!png().image_write_to_memory(&image, encoded.data(), &size, 0, straight.data(), 0, nullptr)) {
        if (error)
            *error = String("PNG encoding failed: ") + String(image.message);
        png().image_free(&image);
        return nullptr;
    }
    // The second call replaced the buffer's size with the number of bytes written.
    encoded.resize(size);
    png().image_free(&image);
    return Data::create(std::move(encoded));
}

} // namespace Orvex::ImageCodecs
