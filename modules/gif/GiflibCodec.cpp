// The GIF module: the one place that speaks to giflib (image/GifModule.h).
#include "image/GifModule.h"

#include "image/ImageCodecs.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <gif_lib.h>
#include <unordered_map>

namespace Orvex::GiflibCodec {

namespace {

// Reads and writes GIF data in memory through giflib, and exposes the operations as one function
// table. Decoding opens the bytes through a read callback, composes each frame onto a running
// canvas and stores full-size snapshots. Encoding is a sequence: begin, add frames, then either
// finish or discard, both of which take ownership of the animation. Giflib keeps pointers to the
// reader and to the output vector, so these must stay in place while its handle is open. Each
// frame is reduced to a palette by indexFrame before it is written.
struct GifReader {
    std::span<const uint8_t> bytes;
    size_t position { 0 };
};

// Hands giflib at most the bytes that remain and returns how many; a short count is how it learns
// that the data has ended. With 10 bytes left and 16 asked for, it copies 10. The position never
// passes the end, so the subtraction cannot wrap.
int readBytes(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* reader = static_cast<GifReader*>(gif->UserData);
    size_t available = reader->bytes.size() - reader->position;
    size_t n = std::min<size_t>(available, count < 0 ? 0 : count);
    memcpy(buffer, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

// Appends to the vector registered with EGifOpen, and reports the full count because anything less
// means a write error to giflib.
int writeBytes(GifFileType* gif, const GifByteType* buffer, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), buffer, buffer + count);
    return count;
}

// Closes the handle on every way out of a function. Declare it after the reader, so that it is
// destroyed first. Closing also frees the saved images, so nothing may point into them afterwards.
struct Closer {
    GifFileType* gif { nullptr };
    bool encoding { false };
    ~Closer()
    {
        int error = 0;
        if (gif)
            encoding ? EGifCloseFile(gif, &error) : DGifCloseFile(gif, &error);
    }
};

// The handle keeps the reader's address, so the reader must outlive it. Opening already reads the
// header and logical screen size, which is all pixelSize needs.
GifFileType* open(GifReader& reader, String* error)
{
    int code = 0;
    GifFileType* gif = DGifOpen(&reader, readBytes, &code);
    if (!gif && error)
        *error = String("Invalid GIF data: ") + String(GifErrorString(code));
    return gif;
}

// Looks for a looping application extension and reads the data block that follows it: a 1, then
// the count with its low byte first. Bytes 1, 5, 1 give 5 + 256 = 261. Without such a block the
// result is 0.
int loopCountOf(const SavedImage& image)
{
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function != APPLICATION_EXT_FUNC_CODE || block.ByteCount != 11)
            continue;
        // memcmp is nonzero on a difference, so the block is skipped only when it matches neither
        // name.
        if (memcmp(block.Bytes, "NETSCAPE2.0", 11) && memcmp(block.Bytes, "ANIMEXTS1.0", 11))
            continue;
        const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
        if (data.ByteCount >= 3 && data.Bytes[0] == 1)
            return data.Bytes[1] | (data.Bytes[2] << 8);
    }
    return 0;
}

// Frames whose delay is under two hundredths of a second are shown for a tenth, as browsers and the
// platform's decoder do: such files rely on it.
double frameDelay(int hundredths)
{
    // A delay of 0 or 1 gives 0.1 seconds, 2 gives 0.02, and 10 gives 0.1.
    return hundredths <= 1 ? 0.1 : hundredths / 100.0;
}

} // namespace

// Gets the size without decoding any image data.
std::optional<PixelSize> pixelSize(std::span<const uint8_t> bytes)
{
    GifReader reader { bytes };
    Closer closer { open(reader, nullptr) };
    if (!closer.gif || closer.gif->SWidth <= 0 || closer.gif->SHeight <= 0)
        return std::nullopt;
    return PixelSize { closer.gif->SWidth, closer.gif->SHeight };
}

RefPtr<Image> decode(std::span<const uint8_t> bytes, const ImageCodec::DecodeOptions& options, String* error)
{
    GifReader reader { bytes };
    Closer closer { open(reader, error) };
    GifFileType* gif = closer.gif;
    if (!gif)
        return nullptr;
    auto fail = [&](const char* message) -> RefPtr<Image> {
        if (error)
            *error = String(message);
        return nullptr;
    };
    int width = gif->SWidth;
    int height = gif->SHeight;
    // The product is taken in 64 bits so it cannot overflow, and it is checked before any frame or
    // canvas memory is allocated.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * height > Bitmap::maximumPixelCount)
        return fail("Invalid GIF size");
    // A read error is fatal only when no image was reached; otherwise decoding goes on with what
    // giflib has saved.
    if (DGifSlurp(gif) != GIF_OK && gif->ImageCount == 0)
        return fail("Invalid GIF data: no image");
    if (gif->ImageCount <= 0)
        return fail("Invalid GIF data: no image");

    // A truncated file keeps the frames that were read whole.
    int frameCount = gif->ImageCount;
    // Every frame becomes a full-canvas bitmap, so the total is held to half the pixel limit, with
    // at least one frame kept. If the limit were 1,000,000, a 200 by 100 canvas would allow
    // 500,000 / 20,000 = 25 frames; later ones are dropped.
    uint64_t budget = Bitmap::maximumPixelCount / 2;
    frameCount
        = static_cast<int>(std::min<uint64_t>(frameCount, std::max<uint64_t>(1, budget / (uint64_t(width) * height))));

    // Starts fully transparent and carries over from frame to frame. Its pixels are either fully
    // opaque or zero, so premultiplied and plain colours are the same here.
    std::vector<uint32_t> canvas(size_t(width) * height, 0);
    std::vector<uint32_t> previous;
    std::vector<RefPtr<Bitmap>> frames;
    std::vector<double> delays;
    for (int index = 0; index < frameCount; ++index) {
        const SavedImage& saved = gif->SavedImages[index];
        // A frame without pixel data ends the loop, and the frames before it are kept.
        if (!saved.RasterBits)
            break;
        // These values serve a frame that has no graphics control block: leave the canvas as it
        // is, no delay and no transparent index.
        GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
        DGifSavedExtensionToGCB(gif, index, &control);
        const GifImageDesc& desc = saved.ImageDesc;
        // A frame's own colour map takes precedence over the one shared by the file.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map)
            return fail("Invalid GIF data: no colour map");
        // The copy must be taken before this frame is painted, since disposal puts it back
        // afterwards.
        if (control.DisposalMode == DISPOSE_PREVIOUS)
            previous = canvas;
        // The part of the frame inside the canvas (frames may lie partly or wholly outside it).
        int left = std::clamp(desc.Left, 0, width);
        int top = std::clamp(desc.Top, 0, height);
        // The lower bound is left, so a frame outside the canvas gives an empty range, not a
        // reversed one. On a canvas 100 wide, a frame at 90 of width 30 covers 90 to 100, and one
        // at 120 covers 100 to 100.
        int right = std::clamp(desc.Left + desc.Width, left, width);
        int bottom = std::clamp(desc.Top + desc.Height, top, height);
        for (int y = top; y < bottom; ++y) {
            // Rows are counted from the frame's own top, so a frame starting above the canvas
            // skips its hidden rows.
            const GifByteType* line = saved.RasterBits + size_t(y - desc.Top) * desc.Width;
            for (int x = left; x < right; ++x) {
                int index = line[x - desc.Left];
                // Transparent pixels, and indices the colour map does not have, leave what earlier
                // frames painted.
                if (index == control.TransparentColor || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                canvas[size_t(y) * width + x]
                    = 0xff000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        auto frame = Bitmap::create(width, height);
        // Copies all rows at once, which relies on the bitmap's rows being packed without padding.
        memcpy(frame->data(), canvas.data(), canvas.size() * 4);
        frames.push_back(std::move(frame));
        delays.push_back(frameDelay(control.DelayTime));
        // Disposal prepares the canvas for the next frame, so it must follow the snapshot.
        // Background disposal clears just this frame's area, to transparent rather than to the
        // file's background colour.
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = top; y < bottom; ++y)
                std::fill(canvas.begin() + size_t(y) * width + left, canvas.begin() + size_t(y) * width + right, 0);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS)
            canvas = previous;
    }
    if (frames.empty())
        return fail("Invalid GIF data: no image");
    // A single frame becomes a still image, and its delay and loop count are not used.
    if (frames.size() == 1)
        return Image::create(std::move(frames.front()), options.scale);
    return Image::createAnimated(std::move(frames), std::move(delays), options.scale, loopCountOf(gif->SavedImages[0]));
}

namespace {

// Indices of a frame's pixels into a palette of at most 256 colours; pixels less than half opaque
// become the transparent index. The colours are exact when the frame has few enough of them.
struct Indexed {
    std::vector<GifByteType> pixels;
    std::vector<GifColorType> colors;
    // When set, this is the last entry of colors.
    int transparentIndex { NO_TRANSPARENT_COLOR };
};

// Works in two passes. The first looks for transparent pixels and counts distinct colours; the
// second writes the indices. In between, the palette is either the exact colours or the result of
// giflib's quantizer.
Indexed indexFrame(const Bitmap& bitmap)
{
    Indexed result;
    size_t count = size_t(bitmap.width()) * bitmap.height();
    result.pixels.resize(count);
    bool transparent = false;
    std::unordered_map<uint32_t, int> exact;
    bool fits = true;
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint32_t* line = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            PixelRGBA p = Bitmap::unpremultiply(line[x]);
            if (p.alpha < 128) {
                transparent = true;
                continue;
            }
            if (fits) {
                uint32_t key = (uint32_t(p.red) << 16) | (uint32_t(p.green) << 8) | p.blue;
                // Colours are numbered in order of first appearance, starting at 0. The 256th
                // distinct colour ends the exact attempt, so an exact palette holds at most 255
                // and leaves room for a transparent entry.
                if (exact.emplace(key, static_cast<int>(exact.size())).second && exact.size() > 255)
                    fits = false;
            }
        }
    }
    // One of the 256 slots is kept back when a transparent entry will be added.
    int limit = transparent ? 255 : 256;
    if (fits && static_cast<int>(exact.size()) <= limit) {
        result.colors.resize(exact.size());
        for (const auto& [key, index] : exact)
            result.colors[index] = { GifByteType(key >> 16), GifByteType(key >> 8), GifByteType(key) };
    } else {
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (int y = 0; y < bitmap.height(); ++y) {
            const uint32_t* line = bitmap.row(y);
            for (int x = 0; x < bitmap.width(); ++x) {
                PixelRGBA p = Bitmap::unpremultiply(line[x]);
                size_t i = size_t(y) * bitmap.width() + x;
                red[i] = p.red;
                green[i] = p.green;
                blue[i] = p.blue;
            }
        }
        // Goes in as the number of colours wanted and comes back as the number produced, so the
        // palette is trimmed to it afterwards.
        int size = limit;
        result.colors.resize(256);
        GifQuantizeBuffer(bitmap.width(), bitmap.height(), &size, red.data(), green.data(), blue.data(),
            result.pixels.data(), result.colors.data());
        result.colors.resize(std::min(size, limit));
        // An empty map tells the last pass that the quantizer has already filled in the pixels.
        exact.clear();
    }
    // Appended last so the other indices do not shift: with 3 colours it becomes index 3. A wholly
    // transparent frame has just this entry, at index 0.
    if (transparent) {
        result.transparentIndex = static_cast<int>(result.colors.size());
        result.colors.push_back({ 0, 0, 0 });
    }
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint32_t* line = bitmap.row(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            size_t i = size_t(y) * bitmap.width() + x;
            PixelRGBA p = Bitmap::unpremultiply(line[x]);
            // Transparency is decided first, replacing whatever index the quantizer gave the
            // pixel.
            if (p.alpha < 128)
                result.pixels[i] = static_cast<GifByteType>(result.transparentIndex);
            else if (!exact.empty())
                result.pixels[i]
                    = static_cast<GifByteType>(exact[(uint32_t(p.red) << 16) | (uint32_t(p.green) << 8) | p.blue]);
            else if (result.pixels[i] >= result.colors.size() - (transparent ? 1 : 0))
                result.pixels[i] = 0;
        }
    }
    return result;
}

} // namespace

} // namespace Orvex::GiflibCodec

// Outside the codec's namespace: the module's header declares it in Orvex.
struct Orvex::GifAnimation {
    // Giflib holds this vector's address for writing, so the animation lives on the heap and must
    // not be moved while the handle is open.
    std::vector<uint8_t> out;
    GifFileType* gif { nullptr };
    // The fixed frame size, or with anySize the largest width and height written so far.
    int width { 0 };
    int height { 0 };
    // Frames of any size: the logical screen is written when the animation is finished.
    bool anySize { false };
};

namespace Orvex::GiflibCodec {

namespace {

// The largest side a GIF can tell; an animation of frames of any size says it until it knows better.
constexpr int largestSide = 0xffff;

// Returns false so that callers can return its result directly. An open handle's own error is
// preferred over the code passed in.
bool failed(GifAnimation* animation, int code, String* error)
{
    if (error)
        *error = String("GIF encoding failed: ") + String(GifErrorString(animation && animation->gif ? animation->gif->Error : code));
    return false;
}

// Takes ownership and drops the written bytes. Closing may still write to the output, so the
// handle is closed while the animation is alive. Null is accepted.
void discardAnimation(GifAnimation* animation)
{
    if (!animation)
        return;
    std::unique_ptr<GifAnimation> owned(animation);
    int error = 0;
    if (owned->gif)
        EGifCloseFile(owned->gif, &error);
}

// Opens the output and writes the screen description, plus the loop block when animated. A width
// or height of zero or less selects frames of any size. On success the caller owns the result and
// must pass it to finishAnimation or discardAnimation.
GifAnimation* beginFrames(int width, int height, int loopCount, bool animated, String* error)
{
    auto animation = std::make_unique<GifAnimation>();
    int code = 0;
    animation->gif = EGifOpen(&animation->out, writeBytes, &code);
    if (!animation->gif) {
        failed(nullptr, code, error);
        return nullptr;
    }
    animation->anySize = width <= 0 || height <= 0;
    animation->width = animation->anySize ? 0 : width;
    animation->height = animation->anySize ? 0 : height;
    GifFileType* gif = animation->gif;
    // The version is written together with the screen description, so it has to be chosen first;
    // the extensions used here need the newer one.
    EGifSetGifVersion(gif, true);
    bool ok = animation->anySize ? EGifPutScreenDesc(gif, largestSide, largestSide, 8, 0, nullptr) == GIF_OK
                                 : EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    if (ok && animated) {
        // The same layout loopCountOf reads: a 1, then the count with its low byte first. A count
        // of 300 is stored as 44, 1.
        unsigned char loop[3] = { 1, uint8_t(loopCount & 0xff), uint8_t((loopCount >> 8) & 0xff) };
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK && EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK
            && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    if (!ok) {
        // The error text comes from the open handle, so it must be read before the animation is
        // discarded. Releasing the pointer there keeps it from being freed twice.
        failed(animation.get(), code, error);
        discardAnimation(animation.release());
        return nullptr;
    }
    return animation.release();
}

GifAnimation* beginAnimation(int width, int height, int loopCount, String* error)
{
    return beginFrames(width, height, loopCount, true, error);
}

// Writes one complete picture. A failure does not close the animation: it still belongs to the
// caller, who has to discard it.
bool addFrame(GifAnimation* animation, const Bitmap& bitmap, double delay, String* error)
{
    // A fixed-size animation takes only frames of exactly its size; the other kind takes any size
    // that fits a 16-bit side. A null animation is refused here as well.
    bool fits = animation
        && (animation->anySize ? bitmap.width() > 0 && bitmap.height() > 0 && bitmap.width() <= largestSide && bitmap.height() <= largestSide
                               : bitmap.width() == animation->width && bitmap.height() == animation->height);
    if (!fits) {
        if (error)
            *error = "GIF encoding failed: the frames differ in size";
        return false;
    }
    int width = bitmap.width();
    int height = bitmap.height();
    Indexed indexed = indexFrame(bitmap);
    // GIF palettes have a power of two entries, at least 2, so the list is padded with black that
    // no pixel refers to: 5 colours become 8.
    int mapSize = 2;
    while (mapSize < static_cast<int>(indexed.colors.size()))
        mapSize *= 2;
    indexed.colors.resize(mapSize, { 0, 0, 0 });
    ColorMapObject* map = GifMakeMapObject(mapSize, indexed.colors.data());
    if (!map)
        return failed(animation, 0, error);
    GraphicsControlBlock control {};
    // Each frame is a whole picture, so its area is cleared before the next; otherwise the old
    // frame would show through the next one's transparent pixels.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.TransparentColor = indexed.transparentIndex;
    // Seconds become hundredths, rounded to the nearest: 0.25 gives 25 and 0.046 gives 5.
    control.DelayTime = static_cast<int>(delay * 100 + 0.5);
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    GifFileType* gif = animation->gif;
    // The graphics control block applies to the image after it, so it has to be written before the
    // image description.
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK
        && EGifPutImageDesc(gif, 0, 0, width, height, false, map) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indexed.pixels.data() + size_t(y) * width, width) == GIF_OK;
    // Giflib copied the map for the image, so this one is freed whether or not the writing
    // succeeded.
    GifFreeMapObject(map);
    // Frames of 20 by 50 and 40 by 30 lead to a screen of 40 by 50, which finishAnimation writes.
    if (ok && animation->anySize) {
        animation->width = std::max(animation->width, width);
        animation->height = std::max(animation->height, height);
    }
    return ok || failed(animation, 0, error);
}

// Takes ownership whatever the outcome, so the animation must not be discarded or used afterwards.
RefPtr<Data> finishAnimation(GifAnimation* animation, String* error)
{
    if (!animation)
        return nullptr;
    std::unique_ptr<GifAnimation> owned(animation);
    int closeError = 0;
    // Closing writes the end of the file, so the output is complete only after this call.
    int result = EGifCloseFile(owned->gif, &closeError);
    owned->gif = nullptr;
    if (result != GIF_OK) {
        if (error)
            *error = String("GIF encoding failed: ") + String(GifErrorString(closeError));
        return nullptr;
    }
    // Replaces the placeholder size written at the start. A width still at zero means that no
    // frame was added, which is an error here.
    if (owned->anySize) {
        // The logical screen follows the 6-byte signature: width, then height, little-endian.
        if (owned->out.size() < 10 || !owned->width) {
            if (error)
                *error = "GIF encoding failed: no frame was written";
            return nullptr;
        }
        owned->out[6] = uint8_t(owned->width & 0xff);
        owned->out[7] = uint8_t(owned->width >> 8);
        owned->out[8] = uint8_t(owned->height & 0xff);
        owned->out[9] = uint8_t(owned->height >> 8);
    }
    return Data::create(std::move(owned->out));
}

} // namespace

// Runs the begin, add and finish steps on a whole image. A still image is written as one frame
// with no loop block and a delay of zero.
RefPtr<Data> encode(const Image& image, String* error)
{
    // Borrowed pointers: the image keeps its frames alive during the call.
    std::vector<const Image*> frames;
    if (image.isAnimated()) {
        for (const auto& frame : image.images())
            frames.push_back(frame.get());
    } else
        frames.push_back(&image);
    GifAnimation* animation = beginFrames(image.pixelWidth(), image.pixelHeight(), image.loopCount(), frames.size() > 1, error);
    if (!animation)
        return nullptr;
    for (size_t index = 0; index < frames.size(); ++index) {
        double delay = image.isAnimated() ? image.frameDurations()[index] : 0;
        if (!addFrame(animation, frames[index]->bitmap(), delay, error)) {
            // beginFrames handed over ownership and addFrame does not take it, so the animation is
            // discarded here; finishAnimation takes it on the normal path.
            discardAnimation(animation);
            return nullptr;
        }
    }
    return finishAnimation(animation, error);
}

} // namespace Orvex::GiflibCodec

// C linkage and default visibility keep the symbol findable by its plain name in the built
// library. The table is a single static object, so callers may keep the pointer without freeing
// it. Its entries are matched to the fields of GifModule by position, so their order must follow
// that declaration.
extern "C" __attribute__((visibility("default"))) const Orvex::GifModule* orvexGifModule()
{
    using namespace Orvex::GiflibCodec;
    static const Orvex::GifModule module { Orvex::GifModule::description.version, pixelSize, decode, encode, beginAnimation,
        addFrame, finishAnimation, discardAnimation };
    return &module;
}
