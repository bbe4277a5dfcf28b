/*
 * Draws, fits, converts and annotates images, and turns loosely typed values into images, bytes
 * and names. Most drawing functions follow one pattern: open a GraphicsContext with the result's
 * size and scale, draw back to front, then make an image of it; darkenImage and templateImage work
 * on the pixel words themselves. Value handling tests one type after another, and both file paths
 * and file URLs end in readFile, which checks the path before reading. Metadata is read from and
 * written to encoded bytes, so a bare image is first encoded as JPEG. Nothing is stored here
 * between calls, but the image cache and the value holders passed in may be changed.
 */
#include "utilities/UIImageExtended.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/GraphicsContext.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "image/Screen.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/NumberText.h"
#include "services/KPImageCache.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSDictionaryExtended.h"
#include <cmath>
#include <cstdlib>
#include "model/KPSettings.h"

using namespace Orvex;

namespace UIImageExtended {

namespace {

// Zero, negative numbers and NaN all fail the test and fall back to the screen's scale.
double effectiveScale(double scale)
{
    return scale > 0 ? scale : Screen::mainScale();
}

Rect rectOf(double x, double y, Size size)
{
    return { { x, y }, size };
}

// The one place here that touches the file system, so the path check covers text values and file
// URLs alike. A new way of reading files should go through it too; a refused path looks the same
// to callers as an absent value, null.
RefPtr<Data> readFile(const String& path)
{
    return Paths::isReadableNamedFile(path) ? FileSystem::readFile(path) : nullptr;
}

// The URL's bytes, read synchronously; file URLs are held to the same folders as paths.
RefPtr<Data> dataForURL(const URL& url)
{
    if (url.isFileURL())
        return readFile(url.path());
    // RefPtr takes a non-const pointer, hence the cast; the request refers to the caller's own URL
    // object, not to a copy.
    URLRequest request(RefPtr<URL>(const_cast<URL*>(&url)));
    // The size limit has to be on the request before it is sent, since the next call blocks until
    // the whole load is over.
    request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
    // An error discards whatever data came with it, so callers never decode a partial response.
    URLLoadResult result = URLLoader::sendSynchronousRequest(request);
    return result.error ? nullptr : result.data;
}

// The URL's image: the image cache's, else its bytes made into an image and offered to the cache.
RefPtr<Image> imageForURL(const URL& url)
{
    // A cache hit returns before any bytes are read, for file URLs as well as for remote ones.
    RefPtr<KPImageCache> cache = KPImageCache::imageCache();
    if (RefPtr<Image> cached = cache->getCachedImageForURL(url))
        return cached;
    RefPtr<Data> data = dataForURL(url);
    RefPtr<Image> image = data ? ImageCodec::decode(data->span()) : nullptr;
    // This also runs when loading or decoding failed, and then hands the cache a null pointer.
    cache->cacheImageForURL(url, image.get());
    return image;
}

// The bytes a value stands for: data itself, a data holder's, a URL's or a text's (a readable file).
RefPtr<Data> dataForValue(const Value& value)
{
    if (Data* data = value.as<Data>())
        return data;
    if (auto* holder = value.as<KPDataValueHolder>())
        return holder->data();
    if (URL* url = value.as<URL>())
        return dataForURL(*url);
    // Text is tried only as a file path; if that cannot be read, the answer is null, as for value
    // types not listed here.
    if (value.isString()) {
        if (RefPtr<Data> data = readFile(value.string()))
            return data;
    }
    return nullptr;
}

// The scale a file name announces with "@2x" or "@3x" before its extension, else 1.
double scaleFromFileName(const String& path)
{
    // A missing slash gives -1, so adding 1 starts at 0 and keeps the whole text as the name.
    String name = path.substring(path.reverseFind("/") + 1);
    int32_t dot = name.reverseFind(".");
    String stem = dot >= 0 ? name.substring(0, dot) : name;
    int32_t at = stem.reverseFind("@");
    if (at < 0 || !stem.endsWith("x"))
        return 1;
    double scale = NumberText::parseDouble(stem.substring(at + 1, stem.length() - at - 2).utf8());
    return scale >= 1 ? scale : 1;
}

// Lets the writers below treat a null dictionary and an empty one alike, as nothing to write.
bool isEmpty(const Dictionary* dictionary)
{
    return !dictionary || dictionary->isEmpty();
}

// Runs the function and turns a thrown Exception or std::exception into a log entry and a null
// result. The function's return type must therefore be constructible from nullptr; anything else
// thrown passes through.
template<typename Function> auto guarded(Function function) -> decltype(function())
{
    try {
        return function();
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    return nullptr;
}

String base64Lines(std::span<const uint8_t> bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // 76 characters hold 57 bytes, and each full line adds a two-character break, which is roughly
    // one extra character for every 28 bytes. The last 4 leave room for the padded final group.
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 28 + 4);
    size_t column = 0;
    auto put = [&](char c) {
        // The break is written before the character that would overflow the line, not after the
        // 76th, so the text never ends in CR LF. 57 bytes give one line without a break; 58 give a
        // break and four more characters.
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around to a huge unsigned number for
    // inputs of 0 or 1 byte.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        // Three bytes form 24 bits, cut into four groups of six. Bytes 4D 61 6E give the indices
        // 19, 22, 5 and 46, that is "TWFu". The first group needs no mask because nothing lies
        // above bit 23.
        put(alphabet[n >> 18]), put(alphabet[(n >> 12) & 63]), put(alphabet[(n >> 6) & 63]), put(alphabet[n & 63]);
    }
    // One byte left over gives two characters and "==", two give three characters and "=". The
    // byte 4D alone gives "TQ==".
    if (i < bytes.size()) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= uint32_t(bytes[i + 1]) << 8;
        put(alphabet[n >> 18]), put(alphabet[(n >> 12) & 63]);
        put(i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=');
        put('=');
    }
    return String(out);
}

} // namespace

RefPtr<Image> imageWithTintColor(const Image& image, const Color& tint, const Color* background)
{
    GraphicsContext context(image.size(), image.scale());
    Rect bounds = rectOf(0, 0, image.size());
    // The background must be painted before the clip is set, or it too would be confined to the
    // image's shape.
    if (background) {
        context.setFillColor(*background);
        context.fillRect(bounds);
    }
    // From here on drawing is limited by the image used as a mask, so the full-size fill below
    // colours only the image's shape.
    context.clipToImageMask(bounds, image);
    context.setBlendMode(BlendMode::Normal);
    context.setFillColor(tint);
    context.fillRect(bounds);
    return context.makeImage();
}

// Paints opaque red everywhere except inside the rounded rectangle. Under the even-odd rule a
// point inside both shapes counts twice and stays clear: with a 100 by 100 size and a mask
// rectangle from 20 to 80, (50, 50) is left empty and (5, 5) is filled. A winding rule could fill
// the hole as well.
RefPtr<Image> imageMask(Size size, Rect maskRect, double radius)
{
    GraphicsContext context(size, 1);
    context.clear();
    context.beginPath();
    context.addRect(rectOf(0, 0, size));
    context.addRoundedRect(maskRect, radius);
    context.setFillColor(*Color::create(1, 0, 0, 1));
    context.fillPath(FillRule::EvenOdd);
    return context.makeImage();
}

RefPtr<Image> darkenImage(const Image& image)
{
    // Works on a copy, so the source image's pixels stay as they were.
    RefPtr<Bitmap> bitmap = image.bitmap().copy();
    for (int y = 0; y < bitmap->height(); ++y) {
        uint32_t* row = bitmap->row(y);
        for (int x = 0; x < bitmap->width(); ++x) {
            // Brightness -0.2 lowers each colour component of the straight colour by a fifth of the range.
            PixelRGBA p = Bitmap::unpremultiply(row[x]);
            // 51 is a fifth of 255. The subtraction is done in int, so 30 gives -21 and is held at
            // 0; cast straight to a byte it would wrap to 235.
            auto darker = [](uint8_t c) { return static_cast<uint8_t>(std::max(0, c - 51)); };
            row[x] = Bitmap::premultiply({ darker(p.red), darker(p.green), darker(p.blue), p.alpha });
        }
    }
    // The result has scale 1 whatever the source's scale was, so its size in points equals its
    // pixel count.
    return Image::create(bitmap, 1);
}

// Stretches the image to exactly the given size without keeping its proportions; resizeImageToFit
// works out a proportional size first.
RefPtr<Image> resizeImage(const Image& image, Size size, double scale)
{
    GraphicsContext context(size, effectiveScale(scale));
    context.clear();
    context.drawImage(image, rectOf(0, 0, size));
    return context.makeImage();
}

RefPtr<Image> resizeCanvas(const Image& image, Size size, double scale)
{
    GraphicsContext context(size, effectiveScale(scale));
    context.setInterpolationQuality(InterpolationQuality::High);
    context.clear();
    Size own = image.size();
    // The image keeps its own size and is centred. On a smaller canvas the offset turns negative
    // and the edges are cut evenly: 100 wide on 60 starts at -20 and loses 20 on either side.
    context.drawImage(image, rectOf((size.width - own.width) / 2, (size.height - own.height) / 2, own));
    return context.makeImage();
}

RefPtr<Image> resizeImageToFit(const RefPtr<Image>& image, Size size, double scale)
{
    if (!image)
        return nullptr;
    Size own = image->size();
    // One side being too large is enough. An image of 400 by 300 for 200 by 200 gets the factor
    // 0.5 and becomes 200 by 150. An image that fits is returned as the same object, without being
    // enlarged and without regard to the scale argument.
    if (size.width < own.width || size.height < own.height)
        return resizeImage(*image, fitSize(*image, size), scale);
    return image;
}

RefPtr<Image> cropImage(const Image& image, Rect rect)
{
    GraphicsContext context(rect.size, image.scale());
    // Shifting the whole image by the negative origin puts the wanted corner at (0, 0), and the
    // canvas edge does the cutting. Where the rectangle reaches beyond the image, nothing is
    // drawn.
    context.drawImage(image, rectOf(-rect.origin.x, -rect.origin.y, image.size()));
    return context.makeImage();
}

RefPtr<Image> combinedImage(const Image& image, const Image& other)
{
    Size a = image.size();
    Size b = other.size();
    Size size { std::max(a.width, b.width), std::max(a.height, b.height) };
    GraphicsContext context(size, Screen::mainScale());
    auto centred = [&](Size own) {
        // Offsets are rounded to whole points, halves away from zero: an image 5 wide on a canvas
        // 10 wide starts at 3, not 2.5.
        return rectOf(std::round(static_cast<float>((size.width - own.width) / 2)),
            std::round(static_cast<float>((size.height - own.height) / 2)), own);
    };
    context.drawImage(image, centred(a));
    // Drawn second, so this image covers the first where they overlap.
    context.drawImage(other, centred(b));
    return context.makeImage();
}

RefPtr<Image> stitchImageHorizontally(const Image& image, const Image& other)
{
    Size a = image.size();
    Size b = other.size();
    // Widths add up while the height is that of the taller image. Both start at y = 0, so beside
    // the shorter one a strip stays empty.
    GraphicsContext context({ a.width + b.width, std::max(a.height, b.height) }, Screen::mainScale());
    context.drawImage(image, rectOf(0, 0, a));
    context.drawImage(other, rectOf(a.width, 0, b));
    return context.makeImage();
}

RefPtr<Image> stitchImageVertically(const Image& image, const Image& other)
{
    Size a = image.size();
    Size b = other.size();
    GraphicsContext context({ std::max(a.width, b.width), a.height + b.height }, Screen::mainScale());
    context.drawImage(image, rectOf(0, 0, a));
    context.drawImage(other, rectOf(0, a.height, b));
    return context.makeImage();
}

RefPtr<Image> decoratedImage(const Image& image, const Image& decoration)
{
    Size a = image.size();
    Size d = decoration.size();
    GraphicsContext context(a, Screen::mainScale());
    context.drawImage(image, rectOf(0, 0, a));
    // Places the decoration flush with the corner at the image's full width and height. The canvas
    // has the image's size, so a larger decoration gets a negative origin and is cut off.
    context.drawImage(decoration, rectOf(a.width - d.width, a.height - d.height, d));
    return context.makeImage();
}

RefPtr<Image> imageWithColor(const Color& color, Size size)
{
    GraphicsContext context(size, 1);
    context.setFillColor(color);
    context.fillRect(rectOf(0, 0, size));
    return context.makeImage();
}

RefPtr<Image> imageWithColor(const Color& color)
{
    return imageWithColor(color, { 1, 1 });
}

RefPtr<Image> solidColorImage(const Color& color, Size size)
{
    return imageWithColor(color, size);
}

namespace {

RefPtr<Image> clippedToRoundedRect(const Image& image, double scale, double radius)
{
    GraphicsContext context(image.size(), scale);
    Rect bounds = rectOf(0, 0, image.size());
    // The clip has to be set before drawing, as it has no effect on what is already on the canvas.
    context.clipToRoundedRect(bounds, radius);
    context.drawImage(image, bounds);
    return context.makeImage();
}

} // namespace

RefPtr<Image> roundedImage(const Image& image, float radius)
{
    return clippedToRoundedRect(image, Screen::mainScale(), radius);
}

RefPtr<Image> defaultRoundedImage(const Image& image)
{
    Size size = image.size();
    // The radius is 14/60 of the shorter side: 120 by 200 gives 28. Unlike roundedImage this draws
    // at scale 1, not at the screen's scale.
    return clippedToRoundedRect(image, 1, static_cast<float>(std::min(size.width, size.height) * 14 / 60));
}

RefPtr<Image> templateImage(const Image& image)
{
    GraphicsContext context(image.size(), image.scale());
    context.clear();
    // Copy mode replaces the canvas pixels instead of blending with them, so the source's alpha
    // arrives unchanged.
    context.setBlendMode(BlendMode::Copy);
    context.setAlpha(1);
    context.drawImage(image, rectOf(0, 0, image.size()));
    RefPtr<Bitmap> bitmap = context.copyBitmap();
    if (!bitmap)
        return nullptr;
    // The darker a pixel the more transparent it becomes; near-white vanishes. The colour bytes are
    // summed as stored (premultiplied); the colour is then kept under the new alpha.
    for (int y = 0; y < bitmap->height(); ++y) {
        uint32_t* row = bitmap->row(y);
        for (int x = 0; x < bitmap->width(); ++x) {
            uint32_t word = row[x];
            int sum = ((word >> 16) & 0xff) + ((word >> 8) & 0xff) + (word & 0xff);
            // The new alpha is the mean of the three colour bytes, with a cut-off at the bright
            // end. Grey 150 sums to 450 and gets alpha 150; a sum of 602 gives 200, the highest
            // alpha possible, and 603 or more gives 0.
            uint8_t alpha = sum > 602 ? 0 : static_cast<uint8_t>(sum / 3);
            // The straight colour must be recovered while the word still holds its old alpha; only
            // then can the alpha be exchanged and the colour premultiplied again.
            PixelRGBA straight = Bitmap::unpremultiply(word);
            straight.alpha = alpha;
            row[x] = Bitmap::premultiply(straight);
        }
    }
    return Image::create(bitmap, image.scale());
}

Size fitImageSize(Size imageSize, Size target)
{
    float width = static_cast<float>(imageSize.width);
    float height = static_cast<float>(imageSize.height);
    // Written with negation so that NaN is caught along with zero and negative sides. Such a size
    // is returned as it is, which also avoids dividing by zero.
    if (!(width > 0) || !(height > 0))
        return imageSize;
    // The smaller ratio makes both sides fit. It may exceed 1, so this also enlarges: 100 by 50
    // for a target of 300 by 300 has the ratios 3 and 6 and becomes 300 by 150. The results are
    // not rounded to whole points.
    float factor = std::min(static_cast<float>(target.width) / width, static_cast<float>(target.height) / height);
    return { width * factor, height * factor };
}

Size fitSize(const Image& image, Size target)
{
    return fitImageSize(image.size(), target);
}

double width(const Image& image)
{
    return image.size().width;
}

double height(const Image& image)
{
    return image.size().height;
}

// Draws the whole image into a single pixel and leaves the averaging to the context's
// interpolation, so the result is an approximation. The colour bytes are taken as stored,
// premultiplied, and the answer is opaque; transparent areas therefore pull it towards black.
RefPtr<Color> averageColor(const Image& image)
{
    GraphicsContext context({ 1, 1 }, 1);
    context.setBlendMode(BlendMode::Copy);
    context.setInterpolationQuality(InterpolationQuality::Medium);
    context.drawImage(image, rectOf(0, 0, { 1, 1 }));
    RefPtr<Bitmap> pixel = context.copyBitmap();
    if (!pixel)
        return nullptr;
    uint32_t word = pixel->row(0)[0];
    auto component
        = [&](int shift) { return static_cast<double>(static_cast<float>((word >> shift) & 0xff) / 255.0f); };
    return Color::create(component(16), component(8), component(0), 1);
}

String asBase64EncodedString(const Image& image)
{
    RefPtr<Data> png = ImageCodec::encodePNG(image);
    return png ? base64Lines(png->span()) : String();
}

RefPtr<Image> imageWithValue(const Value& value)
{
    return guarded([&]() -> RefPtr<Image> {
        // Only the first element counts. It goes through the same function again, so nested arrays
        // are followed down to their first value.
        if (Array* array = value.asArray())
            return array->isEmpty() ? nullptr : imageWithValue(array->first());
        if (Image* image = value.as<Image>())
            return image;
        // May block on a download when the cache does not have the image.
        if (URL* url = value.as<URL>())
            return imageForURL(*url);
        if (Data* data = value.as<Data>())
            return ImageCodec::decode(data->span());
        if (auto* holder = value.as<KPDataValueHolder>()) {
            RefPtr<Data> data = holder->data();
            return data ? ImageCodec::decode(data->span()) : nullptr;
        }
        if (auto* holder = value.as<KPImageValueHolder>()) {
            // This reference is taken before the holder drops its own, which keeps the image alive
            // for the caller.
            RefPtr<Image> image = holder->image();
            // The caller keeps the image as long as it needs it; the holder can decode it again.
            holder->clearCachedImage();
            return image;
        }
        if (auto* contact = value.as<KPContact>())
            return contact->image().asRef<Image>();
        if (auto* holder = value.as<KPContactValueHolder>()) {
            RefPtr<KPContact> contact = holder->contactValue();
            return contact ? contact->image().asRef<Image>() : nullptr;
        }
        // A text names a file, never a link to fetch: outside text must not make the program download.
        if (value.isString()) {
            String path = value.string();
            RefPtr<Data> data = readFile(path);
            return data ? ImageCodec::decode(data->span(), { .scale = scaleFromFileName(path) }) : nullptr;
        }
        return nullptr;
    });
}

String imageNameForValue(const Value& value)
{
    if (URL* url = value.as<URL>())
        return url->lastPathComponent();
    if (auto* holder = value.as<KPDataValueHolder>())
        return holder->name();
    if (auto* holder = value.as<KPImageValueHolder>())
        return holder->name();
    if (!value.isString())
        return {};
    String text = value.string();
    String trimmed = text;
    // Trailing slashes are removed first, or the last component would be empty: "/photos/summer/"
    // gives "summer". The length test stops at a lone "/", whose name is then empty. Text without
    // a slash is returned whole.
    while (trimmed.length() > 1 && trimmed.endsWith("/"))
        trimmed = trimmed.substring(0, trimmed.length() - 1);
    return trimmed.substring(trimmed.reverseFind("/") + 1);
}

RefPtr<Dictionary> metadata(const Image& image)
{
    // The reader needs encoded bytes, so the image is encoded just for this. The properties are
    // those of that new JPEG, and each call costs a full encode.
    RefPtr<Data> jpeg = ImageCodec::encodeJPEG(image, 1.0);
    return jpeg ? ImageProperties::read(jpeg->span()) : nullptr;
}

RefPtr<Dictionary> metadata(const Data& data)
{
    return ImageProperties::read(data.span());
}

RefPtr<Dictionary> disparityData(const Data& data)
{
    return ImageCodec::auxiliaryData(data.span(), ImageCodec::AuxiliaryDataKind::Disparity);
}

RefPtr<Dictionary> matteData(const Data& data)
{
    return ImageCodec::auxiliaryData(data.span(), ImageCodec::AuxiliaryDataKind::PortraitEffectsMatte);
}

// Encodes the image as JPEG and writes an upright copy of the metadata, leaving the caller's
// dictionary alone. addMetadata, spelt with a small d, takes bytes and writes the metadata as
// given. When there is no metadata, a failed encode comes back as null.
RefPtr<Data> addMetaData(const Image& image, const Dictionary* metadata)
{
    RefPtr<Data> jpeg = ImageCodec::encodeJPEG(image, 1.0);
    if (isEmpty(metadata))
        return jpeg;
    RefPtr<Dictionary> upright = ImageProperties::uprightCopy(*metadata);
    return addMetadata(jpeg, upright.get());
}

namespace {

// Failure is reported as empty data, never as null, so alterImageData can call length() on the
// result without a null check. The prefix tells in the log which caller failed.
RefPtr<Data> rewrite(const RefPtr<Data>& data, const Dictionary& metadata, const char* logPrefix)
{
    // The null test must come first, as the other two read the bytes.
    if (!data || ImageCodec::formatOf(data->span()) == ImageFormat::Unknown || !ImageCodec::pixelSize(data->span())) {
        Log::write(String(logPrefix) + String(" Could not create image destination"));
        return Data::create();
    }
    if (RefPtr<Data> written = ImageProperties::write(data->span(), metadata))
        return written;
    Log::write(String(logPrefix) + String(" Could not create data from image destination"));
    return Data::create();
}

} // namespace

RefPtr<Data> addMetadata(const RefPtr<Data>& data, const Dictionary* metadata)
{
    if (isEmpty(metadata))
        return data;
    return rewrite(data, *metadata, "UIImage.addMetaData:");
}

RefPtr<Data> alterImageData(
    const RefPtr<Data>& data, const Dictionary* metadata, const Dictionary* disparity, const Dictionary* matte)
{
    if (isEmpty(metadata) && isEmpty(disparity) && isEmpty(matte))
        return data;
    RefPtr<Data> altered = data;
    if (!isEmpty(metadata)) {
        altered = rewrite(data, *metadata, "UIImage.alterImageData:");
        // Empty data means that rewrite failed and has already logged it, so the depth and matte
        // step is skipped.
        if (!altered->length())
            return altered;
    } else if (!data || ImageCodec::formatOf(data->span()) == ImageFormat::Unknown) {
        // Without metadata rewrite has not run, so its check for null and unknown data is made
        // here; the code below dereferences the data.
        Log::write("UIImage.alterImageData: Could not create image destination");
        return Data::create();
    }
    if (isEmpty(disparity) && isEmpty(matte))
        return altered;
    // Only HEIF files carry depth and matte images; other files keep what was written so far.
    String error;
    RefPtr<Data> withAuxiliaryData = ImageCodec::replacingAuxiliaryData(
        altered->span(), isEmpty(disparity) ? nullptr : disparity, isEmpty(matte) ? nullptr : matte, &error);
    if (!withAuxiliaryData) {
        Log::write("UIImage.alterImageData: Could not create data from image destination");
        // A failure at this stage keeps the metadata already written, whereas a failed metadata
        // step gives empty data.
        return altered;
    }
    return withAuxiliaryData;
}

RefPtr<Dictionary> imageMetadata(const Value& value)
{
    return guarded([&]() -> RefPtr<Dictionary> {
        if (Image* image = value.as<Image>())
            return metadata(*image);
        if (auto* holder = value.as<KPImageValueHolder>())
            return holder->metadata();
        // Reads the original bytes rather than a decoded image, so the file's own metadata is
        // found. A link is loaded again here, as the image cache is not consulted.
        RefPtr<Data> data = dataForValue(value);
        return data ? metadata(*data) : nullptr;
    });
}

RefPtr<Dictionary> imageAuxiliaryData(const Value& value)
{
    return guarded([&]() -> RefPtr<Dictionary> {
        RefPtr<Dictionary> disparity;
        RefPtr<Dictionary> matte;
        if (auto* holder = value.as<KPImageValueHolder>()) {
            disparity = holder->disparityData();
            matte = holder->matteData();
        } else {
            RefPtr<Data> data = dataForValue(value);
            if (!data)
                return nullptr;
            disparity = disparityData(*data);
            matte = matteData(*data);
        }
        // Once there is a holder or bytes to look at, the answer is a dictionary, empty if neither
        // kind was found. Null means that the value gave no bytes, as with a plain image, or that
        // an exception was logged.
        auto result = Dictionary::create();
        if (disparity)
            result->set(KEY_IMAGE_DISPARITY_DATA, disparity);
        if (matte)
            result->set(KEY_IMAGE_MATTE_EFFECTS_DATA, matte);
        return result;
    });
}

Value updateImageMetadata(const Value& value, const RefPtr<Dictionary>& metadata, bool replace)
{
    if (!metadata)
        return value;
    // Lays the new entries over the current ones, starting from an empty dictionary if there are
    // none. That temporary dictionary lives until the end of the whole expression, so it is still
    // valid during the call.
    auto extended = [&](RefPtr<Dictionary> current) {
        return NSDictionaryExtended::dictionaryByExtending(current ? *current : *Dictionary::create(), *metadata);
    };
    if (auto* holder = value.as<KPImageValueHolder>()) {
        // Changes the caller's holder in place; the returned value refers to that same holder.
        holder->setMetadata(replace ? metadata : extended(holder->metadata()));
        return value;
    }
    RefPtr<Image> image = imageWithValue(value);
    if (!image)
        return value;
    auto holder = KPImageValueHolder::holderWithImage(image, 0);
    // The namespace has to be spelt out because the parameter called metadata hides the function
    // of that name.
    holder->setMetadata(replace ? metadata : extended(UIImageExtended::metadata(*image)));
    return Value(holder);
}

Value updateImageAuxiliaryData(const Value& value, const RefPtr<Dictionary>& auxiliaryData, bool replace)
{
    if (!auxiliaryData)
        return value;
    RefPtr<KPImageValueHolder> holder = value.asRef<KPImageValueHolder>();
    if (!holder) {
        RefPtr<Image> image = imageWithValue(value);
        if (!image)
            return value;
        // The new holder is HEIF, not JPEG as in updateImageMetadata, because only HEIF can carry
        // the depth and matte images.
        holder = KPImageValueHolder::holderWithImage(image, 3);
    }
    // An entry that is missing or is not a dictionary becomes null here, which clears that kind
    // when replacing and leaves its content alone when extending.
    RefPtr<Dictionary> disparity = auxiliaryData->get(KEY_IMAGE_DISPARITY_DATA).asRef<Dictionary>();
    RefPtr<Dictionary> matte = auxiliaryData->get(KEY_IMAGE_MATTE_EFFECTS_DATA).asRef<Dictionary>();
    if (replace) {
        holder->setDisparityData(disparity);
        holder->setMatteData(matte);
    } else {
        auto extended = [](RefPtr<Dictionary> current, const RefPtr<Dictionary>& entry) {
            RefPtr<Dictionary> base = current ? current : Dictionary::create();
            // Without a new entry the holder still gets a copy of what it had, or an empty
            // dictionary where it had none.
            return entry ? NSDictionaryExtended::dictionaryByExtending(*base, *entry) : base->mutableCopy();
        };
        holder->setDisparityData(extended(holder->disparityData(), disparity));
        holder->setMatteData(extended(holder->matteData(), matte));
    }
    return Value(holder);
}

} // namespace UIImageExtended
