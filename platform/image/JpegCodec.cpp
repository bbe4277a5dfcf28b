/*
 * Reads JPEG sizes, decodes JPEGs into upright bitmaps and encodes bitmaps as JPEG, through a
 * libjpeg loaded at run time. Each public function loads the function table, puts its libjpeg
 * struct and error manager in one heap state and calls setjmp before the first library call that
 * can fail. A fatal error jumps back there, where the struct is destroyed and an empty result
 * returned. Decoding takes the orientation from the header, picks a reduced size, fills the bitmap
 * row by row and turns it last.
 */
#include "image/ImageCodecs.h"

#include "modules/SystemLibrary.h"
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>

namespace Orvex::ImageCodecs {

namespace {

#define ORVEX_JPEG_STRINGIFY(text) #text
// The extra level expands the argument before it is stringified: a JPEG_LIB_VERSION of 62 gives
// "62", and so "libjpeg.so.62", not the macro's own name.
#define ORVEX_JPEG_VERSION_TEXT(version) ORVEX_JPEG_STRINGIFY(version)

// libjpeg, opened at the first JPEG of the process (modules/SystemLibrary.h).
#define ORVEX_FOR_EACH_JPEG_FUNCTION(macro)                                                                \
    macro(calc_output_dimensions) macro(CreateCompress) macro(CreateDecompress) macro(destroy_compress)     \
        macro(destroy_decompress) macro(finish_compress) macro(finish_decompress) macro(mem_dest)           \
            macro(mem_src) macro(read_header) macro(read_scanlines) macro(save_markers) macro(set_defaults)  \
                macro(set_quality) macro(start_compress) macro(start_decompress) macro(std_error)           \
                    macro(write_scanlines)

struct JpegLibrary {
#define ORVEX_JPEG_FUNCTION_MEMBER(name) decltype(&::jpeg_##name) name { nullptr };
    ORVEX_FOR_EACH_JPEG_FUNCTION(ORVEX_JPEG_FUNCTION_MEMBER)
#undef ORVEX_JPEG_FUNCTION_MEMBER
};

// The library's calls; null, with the reason for people, when it cannot be loaded.
const JpegLibrary* loadJpegLibrary(String* reason = nullptr)
{
    // A function static is initialized once, even with several threads, so a failed load is
    // remembered too and not tried again.
    static const LoadedLibrary<JpegLibrary> loaded = loadLibrary<JpegLibrary>(
        "libjpeg.so." ORVEX_JPEG_VERSION_TEXT(JPEG_LIB_VERSION), "JPEG images", [](SystemLibrary& library, JpegLibrary& calls) {
#define ORVEX_BIND_JPEG_FUNCTION(name) library.bind("jpeg_" #name, calls.name);
            ORVEX_FOR_EACH_JPEG_FUNCTION(ORVEX_BIND_JPEG_FUNCTION)
#undef ORVEX_BIND_JPEG_FUNCTION
        });
    return loaded.callsOrReason(reason);
}

// The calls, for the code past a successful load.
const JpegLibrary& jpeg()
{
    return *loadJpegLibrary();
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Bitmap words are 0xAARRGGBB, so 0xFF112233 lies in memory as 33 22 11 FF here. The alpha variant
// makes libjpeg write 255 for alpha when decoding; the X variant makes it ignore that byte when
// encoding.
constexpr J_COLOR_SPACE nativeSpace = JCS_EXT_BGRA;
constexpr J_COLOR_SPACE nativeSpaceNoAlpha = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE nativeSpace = JCS_EXT_ARGB;
constexpr J_COLOR_SPACE nativeSpaceNoAlpha = JCS_EXT_XRGB;
#endif

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the
// setjmp of the call. Everything that must survive the jump lives in this heap object, reached through
// a pointer that does not change after setjmp.
struct ErrorManager {
    // Must stay first: errorExit casts the jpeg_error_mgr pointer back to the whole ErrorManager.
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    longjmp(manager->jump, 1);
}

// Takes the place of libjpeg's warning and trace output, so recoverable damage is not printed and
// does not end a decode.
void silence(j_common_ptr, int)
{
}

struct DecodeState {
    jpeg_decompress_struct info;
    ErrorManager error;
    RefPtr<Bitmap> bitmap;
    std::vector<uint8_t> cmykRow;
    int orientation { 1 };
};

struct EncodeState {
    jpeg_compress_struct info;
    ErrorManager error;
    unsigned char* buffer { nullptr };
    unsigned long size { 0 };
    ~EncodeState() { free(buffer); }
};

void prepareErrors(ErrorManager& error)
{
    // std_error fills in the default handlers, so the two replacements have to come after it.
    jpeg().std_error(&error.base);
    error.base.error_exit = errorExit;
    error.base.emit_message = silence;
    error.message[0] = 0;
}

int orientationFromMarkers(jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        // APP1 also carries other data such as XMP, hence the signature test; the length is
        // checked first so that memcmp stays inside the marker. Exif offsets count from the byte
        // after the signature.
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 && !memcmp(marker->data, "Exif\0\0", 6))
            return exifOrientation({ marker->data + 6, marker->data_length - 6 });
    }
    return 1;
}

// The largest DCT reduction (1/8 to 1/1) that still leaves both sides at least `minimum` pixels.
unsigned scaleDenominator(unsigned width, unsigned height, int minimum)
{
    if (minimum <= 0)
        return 1;
    // Tried from the strongest reduction down, rounding up as libjpeg does. For 4000 x 3000 and a
    // minimum of 400, 1/8 gives 500 x 375, too low, and 1/4 gives 1000 x 750, so the answer is 4.
    for (unsigned denominator : { 8u, 4u, 2u }) {
        unsigned w = (width + denominator - 1) / denominator;
        unsigned h = (height + denominator - 1) / denominator;
        if (w >= unsigned(minimum) && h >= unsigned(minimum))
            return denominator;
    }
    return 1;
}

} // namespace

// Parses the header only and gives the stored size: the Exif orientation is not applied, so for
// orientations 5 to 8 width and height are swapped against the upright picture.
std::optional<PixelSize> jpegSize(std::span<const uint8_t> bytes)
{
    if (!loadJpegLibrary())
        return std::nullopt;
    // make_unique zeroes the struct, so destroy_decompress in the jump branch finds nothing to
    // free even when CreateDecompress itself fails.
    auto state = std::make_unique<DecodeState>();
    state->info.err = &state->error.base;
    prepareErrors(state->error);
    if (setjmp(state->error.jump)) {
        jpeg().destroy_decompress(&state->info);
        return std::nullopt;
    }
    jpeg().CreateDecompress(&state->info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    jpeg().mem_src(&state->info, bytes.data(), bytes.size());
    jpeg().read_header(&state->info, TRUE);
    PixelSize size { static_cast<int>(state->info.image_width), static_cast<int>(state->info.image_height) };
    jpeg().destroy_decompress(&state->info);
    return size;
}

RefPtr<Image> decodeJPEG(std::span<const uint8_t> bytes, const ImageCodec::DecodeOptions& options, String* error)
{
    if (!loadJpegLibrary(error))
        return nullptr;
    auto state = std::make_unique<DecodeState>();
    state->info.err = &state->error.base;
    prepareErrors(state->error);
    if (setjmp(state->error.jump)) {
        jpeg().destroy_decompress(&state->info);
        if (error)
            *error = String("Invalid JPEG data: ") + String(state->error.message);
        return nullptr;
    }
    jpeg().CreateDecompress(&state->info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    jpeg().mem_src(&state->info, bytes.data(), bytes.size());
    // Has to precede read_header, which otherwise skips the APP1 contents; 0xffff covers the
    // longest segment a 16-bit length can describe.
    jpeg().save_markers(&state->info, JPEG_APP0 + 1, 0xffff);
    jpeg().read_header(&state->info, TRUE);
    state->orientation = orientationFromMarkers(state->info);

    // libjpeg turns YCCK into CMYK but neither into RGB, so both come out as CMYK and are
    // converted below.
    bool cmyk = state->info.jpeg_color_space == JCS_CMYK || state->info.jpeg_color_space == JCS_YCCK;
    state->info.out_color_space = cmyk ? JCS_CMYK : nativeSpace;
    state->info.scale_num = 1;
    state->info.scale_denom
        = scaleDenominator(state->info.image_width, state->info.image_height, options.minimumPixelSize);
    // Computes the reduced output size without starting the decode, so the limit below applies to
    // the pixels to be allocated, not to the stored size.
    jpeg().calc_output_dimensions(&state->info);
    if (static_cast<uint64_t>(state->info.output_width) * state->info.output_height > Bitmap::maximumPixelCount) {
        jpeg().destroy_decompress(&state->info);
        if (error)
            *error = "JPEG image too large";
        return nullptr;
    }
    state->bitmap = Bitmap::create(state->info.output_width, state->info.output_height);
    if (!state->bitmap) {
        jpeg().destroy_decompress(&state->info);
        if (error)
            *error = "Invalid JPEG size";
        return nullptr;
    }
    jpeg().start_decompress(&state->info);
    if (cmyk)
        state->cmykRow.resize(size_t(state->info.output_width) * 4);
    Bitmap& bitmap = *state->bitmap;
    while (state->info.output_scanline < state->info.output_height) {
        int y = state->info.output_scanline;
        if (!cmyk) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(bitmap.row(y));
            jpeg().read_scanlines(&state->info, &row, 1);
            continue;
        }
        JSAMPROW row = state->cmykRow.data();
        jpeg().read_scanlines(&state->info, &row, 1);
        // Adobe writes CMYK inverted; this is the plain conversion the platform's decoder uses too.
        uint32_t* out = bitmap.row(y);
        for (unsigned x = 0; x < state->info.output_width; ++x) {
            const uint8_t* p = row + x * 4;
            uint32_t k = p[3];
            // With inverted values 255 means no ink, so colour times black is the light left: 200
            // with k 128 gives 200 * 128 / 255 = 100, and k 0 gives black.
            uint32_t r = p[0] * k / 255, g = p[1] * k / 255, b = p[2] * k / 255;
            out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg().finish_decompress(&state->info);
    jpeg().destroy_decompress(&state->info);
    return Image::create(applyOrientation(std::move(state->bitmap), state->orientation), options.scale);
}

RefPtr<Data> encodeJPEG(const Bitmap& bitmap, double quality, String* error)
{
    if (!loadJpegLibrary(error))
        return nullptr;
    auto state = std::make_unique<EncodeState>();
    state->info.err = &state->error.base;
    prepareErrors(state->error);
    if (setjmp(state->error.jump)) {
        jpeg().destroy_compress(&state->info);
        if (error)
            *error = String("JPEG encoding failed: ") + String(state->error.message);
        return nullptr;
    }
    jpeg().CreateCompress(&state->info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    // Given a null buffer the library allocates and grows its own with malloc; buffer and size
    // describe the finished file only after finish_compress.
    jpeg().mem_dest(&state->info, &state->buffer, &state->size);
    state->info.image_width = bitmap.width();
    state->info.image_height = bitmap.height();
    // Premultiplied colour is the colour over black, which is what a JPEG of a transparent image shows.
    state->info.input_components = 4;
    state->info.in_color_space = nativeSpaceNoAlpha;
    // Needs in_color_space set and resets the coding parameters, so quality, sampling and
    // optimize_coding follow it.
    jpeg().set_defaults(&state->info);
    // Rounds to the nearest percent: 0.856 becomes 86.1 and then 86; the clamp lifts 0 to 1.
    int q = static_cast<int>(quality * 100 + 0.5);
    jpeg().set_quality(&state->info, q < 1 ? 1 : (q > 100 ? 100 : q), TRUE);
    // The defaults sample luma 2 x 2 against 1 x 1 for chroma; lowering luma to 1 x 1 makes them
    // equal.
    if (quality >= 0.9) {
        // Full-resolution chroma at high qualities, where subsampling shows on edges and text.
        state->info.comp_info[0].h_samp_factor = 1;
        state->info.comp_info[0].v_samp_factor = 1;
    }
    state->info.optimize_coding = TRUE;
    jpeg().start_compress(&state->info, TRUE);
    while (state->info.next_scanline < state->info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const uint8_t*>(bitmap.row(state->info.next_scanline)));
        jpeg().write_scanlines(&state->info, &row, 1);
    }
    jpeg().finish_compress(&state->info);
    jpeg().destroy_compress(&state->info);
    return Data::create(std::vector<uint8_t>(state->buffer, state->buffer + state->size));
}

} // namespace Orvex::ImageCodecs
