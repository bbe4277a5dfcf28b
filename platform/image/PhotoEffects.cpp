#include "image/PhotoEffects.h"

#include "image/Bitmap.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex::PhotoEffects {

namespace {

// A colour matrix over straight colour in 0 ... 1: out = M × (r, g, b) + offset, then a tone curve.
struct ColourLook {
    std::array<float, 9> matrix { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    std::array<float, 3> offset { 0, 0, 0 };
    float (*curve)(float) = nullptr;
};

float srgbToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float c)
{
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

// A gentle S of the given strength around the middle grey.
float contrastCurve(float c, float strength)
{
    float s = c * c * (3 - 2 * c);
    return c + (s - c) * strength;
}

float noirCurve(float c) { return contrastCurve(c, 0.9f); }
float chromeCurve(float c) { return contrastCurve(c, 0.35f); }
float processCurve(float c) { return contrastCurve(c, 0.25f); }
float tonalCurve(float c) { return 0.08f + c * 0.86f; }
float fadeCurve(float c) { return 0.12f + c * 0.8f; }

// Grey from the Rec. 601 weights, mixed with the colour by `saturation` (0 grey, 1 unchanged).
std::array<float, 9> saturationMatrix(float saturation)
{
    const float r = 0.299f, g = 0.587f, b = 0.114f;
    float k = 1 - saturation;
    return { r * k + saturation, g * k, b * k, r * k, g * k + saturation, b * k, r * k, g * k, b * k + saturation };
}

std::array<float, 9> multiply(const std::array<float, 9>& a, const std::array<float, 9>& b)
{
    std::array<float, 9> m {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return m;
}

std::array<float, 9> scaleMatrix(float r, float g, float b)
{
    return { r, 0, 0, 0, g, 0, 0, 0, b };
}

ColourLook lookFor(Effect effect)
{
    ColourLook look;
    switch (effect) {
    case Effect::Instant:
        look.matrix = multiply(scaleMatrix(1.06f, 1.0f, 0.9f), saturationMatrix(0.85f));
        look.offset = { 0.04f, 0.03f, 0.02f };
        break;
    case Effect::Process:
        look.matrix = multiply(scaleMatrix(0.92f, 1.04f, 1.08f), saturationMatrix(0.9f));
        look.curve = processCurve;
        break;
    case Effect::Transfer:
        look.matrix = multiply(scaleMatrix(1.08f, 1.02f, 0.86f), saturationMatrix(1.1f));
        look.offset = { 0.02f, 0.01f, 0 };
        break;
    case Effect::Sepia:
        look.matrix = { 0.393f, 0.769f, 0.189f, 0.349f, 0.686f, 0.168f, 0.272f, 0.534f, 0.131f };
        break;
    case Effect::Chrome:
        look.matrix = saturationMatrix(1.3f);
        look.curve = chromeCurve;
        break;
    case Effect::Fade:
        look.matrix = saturationMatrix(0.7f);
        look.curve = fadeCurve;
        break;
    case Effect::Tonal:
        look.matrix = saturationMatrix(0);
        look.curve = tonalCurve;
        break;
    case Effect::Noir:
        look.matrix = saturationMatrix(0);
        look.curve = noirCurve;
        break;
    case Effect::Mono:
        look.matrix = saturationMatrix(0);
        break;
    case Effect::Invert:
        look.matrix = scaleMatrix(-1, -1, -1);
        look.offset = { 1, 1, 1 };
        break;
    case Effect::Linear:
        look.curve = srgbToLinear;
        break;
    case Effect::Curve:
        look.curve = linearToSrgb;
        break;
    default:
        break;
    }
    return look;
}

// Straight colour through the look, one pixel at a time; the tone curve is read from a table.
RefPtr<Bitmap> applyLook(const Bitmap& source, const ColourLook& look)
{
    auto result = Bitmap::create(source.width(), source.height());
    if (!result)
        return nullptr;
    std::array<uint8_t, 4096> curve;
    for (size_t i = 0; i < curve.size(); ++i) {
        float c = float(i) / float(curve.size() - 1);
        float shaped = look.curve ? look.curve(c) : c;
        curve[i] = uint8_t(std::lround(std::clamp(shaped, 0.0f, 1.0f) * 255));
    }
    const auto& m = look.matrix;
    for (int y = 0; y < source.height(); ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = result->row(y);
        for (int x = 0; x < source.width(); ++x) {
            uint32_t word = in[x];
            uint32_t alpha = word >> 24;
            if (!alpha) {
                out[x] = 0;
                continue;
            }
            PixelRGBA p = alpha == 255 ? PixelRGBA { uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 255 }
                                       : Bitmap::unpremultiply(word);
            float r = p.red / 255.0f, g = p.green / 255.0f, b = p.blue / 255.0f;
            float channels[3] = { m[0] * r + m[1] * g + m[2] * b + look.offset[0], m[3] * r + m[4] * g + m[5] * b + look.offset[1],
                m[6] * r + m[7] * g + m[8] * b + look.offset[2] };
            uint8_t shaped[3];
            for (int c = 0; c < 3; ++c)
                shaped[c] = curve[size_t(std::lround(std::clamp(channels[c], 0.0f, 1.0f) * float(curve.size() - 1)))];
            PixelRGBA q { shaped[0], shaped[1], shaped[2], uint8_t(alpha) };
            out[x] = alpha == 255 ? (0xff000000u | (uint32_t(q.red) << 16) | (uint32_t(q.green) << 8) | q.blue) : Bitmap::premultiply(q);
        }
    }
    return result;
}

// Darkens towards the corners: nothing inside half the radius, `intensity` from one and a half radii.
RefPtr<Bitmap> vignette(const Bitmap& source, double radius, double intensity)
{
    auto result = Bitmap::create(source.width(), source.height());
    if (!result)
        return nullptr;
    double cx = source.width() * 0.5, cy = source.height() * 0.5;
    for (int y = 0; y < source.height(); ++y) {
        const uint32_t* in = source.row(y);
        uint32_t* out = result->row(y);
        for (int x = 0; x < source.width(); ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / std::max(radius, 1.0);
            double t = std::clamp(d - 0.5, 0.0, 1.0);
            double factor = 1 - intensity * t * t * (3 - 2 * t);
            uint32_t word = in[x];
            auto channel = [&](int shift) { return uint32_t(std::lround(((word >> shift) & 0xff) * factor)) << shift; };
            out[x] = (word & 0xff000000u) | channel(16) | channel(8) | channel(0);
        }
    }
    return result;
}

// Rounded division of a window's sum by its width through a multiplication, several times cheaper than a
// division for every channel of every pixel of every pass: exact while the sum times the width stays
// under 2^32, that is for windows of up to about 4,000 pixels; wider ones divide.
struct WindowAverage {
    explicit WindowAverage(int window)
        : width(uint32_t(window))
        , half(uint32_t(window / 2))
        , reciprocal(uint64_t((uint64_t(1) << 32) / uint32_t(window) + 1))
        , exact(window < 4096)
    {
    }
    uint32_t operator()(int sum) const
    {
        uint32_t rounded = uint32_t(sum) + half;
        return exact ? uint32_t((uint64_t(rounded) * reciprocal) >> 32) : rounded / width;
    }
    uint32_t width;
    uint32_t half;
    uint64_t reciprocal;
    bool exact;
};

#if defined(__SSE2__)
// The same rounded division on four sums at once; only for an exact average, whose reciprocal fits in
// 32 bits (every window of three or more).
struct VectorAverage {
    explicit VectorAverage(const WindowAverage& average)
        : half(_mm_set1_epi32(int(average.half)))
        , reciprocal(_mm_set1_epi32(int(uint32_t(average.reciprocal))))
        , highHalves(_mm_set_epi32(-1, 0, -1, 0))
    {
    }
    __m128i operator()(__m128i sums) const
    {
        __m128i rounded = _mm_add_epi32(sums, half);
        __m128i even = _mm_mul_epu32(rounded, reciprocal);
        __m128i odd = _mm_mul_epu32(_mm_srli_epi64(rounded, 32), reciprocal);
        return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highHalves));
    }
    __m128i half;
    __m128i reciprocal;
    __m128i highHalves;
};

// The four channels of a pixel as four 32-bit lanes.
inline __m128i widenPixel(uint32_t pixel)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), zero), zero);
}
#endif

// One box pass of a running sum along a row, in place, the edges repeated. `line` holds the row with
// its edges repeated `radius + 1` times on either side while it is overwritten.
void rowPass(uint32_t* pixels, int count, int radius, std::vector<uint32_t>& line)
{
    int window = 2 * radius + 1;
    WindowAverage average(window);
    size_t pad = size_t(radius) + 1;
    line.resize(size_t(count) + 2 * pad);
    std::fill_n(line.begin(), pad, pixels[0]);
    std::memcpy(line.data() + pad, pixels, size_t(count) * 4);
    std::fill_n(line.begin() + ptrdiff_t(pad) + count, pad, pixels[count - 1]);
    // The window of pixel i is line[i + 1 ... i + window].
    const uint32_t* in = line.data() + 1;
#if defined(__SSE2__)
    if (average.exact) {
        VectorAverage vectorAverage(average);
        __m128i sums = _mm_setzero_si128();
        for (int i = 0; i < window; ++i)
            sums = _mm_add_epi32(sums, widenPixel(in[i]));
        for (int i = 0; i < count; ++i) {
            __m128i quotient = vectorAverage(sums);
            quotient = _mm_packs_epi32(quotient, quotient);
            pixels[i] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(quotient, quotient)));
            sums = _mm_add_epi32(sums, _mm_sub_epi32(widenPixel(in[i + window]), widenPixel(in[i])));
        }
        return;
    }
#endif
    int sums[4] = { 0, 0, 0, 0 };
    for (int i = 0; i < window; ++i) {
        for (int c = 0; c < 4; ++c)
            sums[c] += (in[i] >> (c * 8)) & 0xff;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
            word |= average(sums[c]) << (c * 8);
        pixels[i] = word;
        for (int c = 0; c < 4; ++c)
            sums[c] += int((in[i + window] >> (c * 8)) & 0xff) - int((in[i] >> (c * 8)) & 0xff);
    }
}

// The same down the columns, in place, all columns at once row by row so that memory is read in order.
// The rows already overwritten are still needed as they leave the window: their original bytes wait in a
// ring of `radius + 1` rows.
void columnPass(Bitmap& bitmap, int radius)
{
    int height = bitmap.height();
    size_t bytes = bitmap.bytesPerRow();
    WindowAverage average(2 * radius + 1);
    size_t ringRows = size_t(radius) + 1;
    std::vector<uint8_t> ring(ringRows * bytes);
    std::vector<int32_t> sums(bytes, 0);
    auto row = [&](int y) { return reinterpret_cast<uint8_t*>(bitmap.row(std::clamp(y, 0, height - 1))); };
    for (int y = -radius; y <= radius; ++y) {
        const uint8_t* line = row(y);
        for (size_t i = 0; i < bytes; ++i)
            sums[i] += line[i];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* target = row(y);
        uint8_t* original = ring.data() + size_t(y) % ringRows * bytes;
        std::memcpy(original, target, bytes);
        bool last = y == height - 1;
        // Row y + radius + 1 is not yet overwritten; row y - radius is, and its original is in the ring.
        const uint8_t* entering = row(y + radius + 1);
        const uint8_t* leaving = ring.data() + size_t(std::max(y - radius, 0)) % ringRows * bytes;
        size_t i = 0;
#if defined(__SSE2__)
        if (average.exact) {
            VectorAverage vectorAverage(average);
            const __m128i zero = _mm_setzero_si128();
            for (; i + 16 <= bytes; i += 16) {
                int32_t* sum = sums.data() + i;
                __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum));
                __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + 4));
                __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + 8));
                __m128i s3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + 12));
                __m128i low = _mm_packs_epi32(vectorAverage(s0), vectorAverage(s1));
                __m128i high = _mm_packs_epi32(vectorAverage(s2), vectorAverage(s3));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
                if (last)
                    continue;
                __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
                __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
                // Differences of bytes in 16 bits, then sign-extended to 32.
                __m128i differenceLow = _mm_sub_epi16(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(out, zero));
                __m128i differenceHigh = _mm_sub_epi16(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(out, zero));
                s0 = _mm_add_epi32(s0, _mm_srai_epi32(_mm_unpacklo_epi16(differenceLow, differenceLow), 16));
                s1 = _mm_add_epi32(s1, _mm_srai_epi32(_mm_unpackhi_epi16(differenceLow, differenceLow), 16));
                s2 = _mm_add_epi32(s2, _mm_srai_epi32(_mm_unpacklo_epi16(differenceHigh, differenceHigh), 16));
                s3 = _mm_add_epi32(s3, _mm_srai_epi32(_mm_unpackhi_epi16(differenceHigh, differenceHigh), 16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sum), s0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + 4), s1);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + 8), s2);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + 12), s3);
            }
        }
#endif
        for (; i < bytes; ++i) {
            target[i] = uint8_t(average(sums[i]));
            if (!last)
                sums[i] += int(entering[i]) - int(leaving[i]);
        }
    }
}

} // namespace

RefPtr<Bitmap> boxBlur(const Bitmap& source, double radius)
{
    auto result = source.copy();
    if (!result || result->width() < 1 || result->height() < 1)
        return result;
    // Three passes of a box whose width gives the gaussian's spread.
    int box = std::max(1, int(std::lround(radius / std::sqrt(3.0))));
    std::vector<uint32_t> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < result->height(); ++y)
            rowPass(result->row(y), result->width(), box, line);
        columnPass(*result, box);
    }
    return result;
}

namespace {

// Blurred, saturated, then covered by a grey of the level at the opacity.
RefPtr<Bitmap> frosted(const Bitmap& source, double radius, float saturation, float level, float opacity)
{
    auto blurred = boxBlur(source, radius);
    ColourLook look;
    look.matrix = saturationMatrix(saturation);
    for (auto& value : look.matrix)
        value *= 1 - opacity;
    look.offset = { level * opacity, level * opacity, level * opacity };
    return applyLook(*blurred, look);
}

} // namespace

RefPtr<Image> apply(const Image& image, Effect effect)
{
    if (effect == Effect::None)
        return RefPtr<Image>(const_cast<Image*>(&image));
    const Bitmap& source = image.bitmap();
    if (source.width() < 1 || source.height() < 1)
        return nullptr;
    double scale = image.scale();
    RefPtr<Bitmap> result;
    switch (effect) {
    case Effect::Vignette:
        result = vignette(source, scale * std::min(image.size().width, image.size().height) * 0.5, 0.9);
        break;
    case Effect::BlurLight:
        result = frosted(source, 30 * scale, 1.8f, 1.0f, 0.3f);
        break;
    case Effect::BlurExtraLight:
        result = frosted(source, 10 * scale, 1.8f, 0.97f, 0.82f);
        break;
    case Effect::BlurDark:
        result = frosted(source, 20 * scale, 1.8f, 0.11f, 0.73f);
        break;
    default:
        result = applyLook(source, lookFor(effect));
        break;
    }
    return result ? Image::create(result, scale) : nullptr;
}

} // namespace Orvex::PhotoEffects
