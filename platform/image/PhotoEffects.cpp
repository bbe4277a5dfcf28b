#include "image/PhotoEffects.h"

#include "image/Bitmap.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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

// One box pass of a running sum along a row, the edges repeated.
void rowPass(const uint32_t* in, uint32_t* out, int count, int radius)
{
    int window = 2 * radius + 1;
    WindowAverage average(window);
    int sums[4] = { 0, 0, 0, 0 };
    auto at = [&](int i) { return in[std::clamp(i, 0, count - 1)]; };
    for (int i = -radius; i <= radius; ++i) {
        uint32_t w = at(i);
        for (int c = 0; c < 4; ++c)
            sums[c] += (w >> (c * 8)) & 0xff;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
            word |= average(sums[c]) << (c * 8);
        out[i] = word;
        uint32_t leaving = at(i - radius);
        uint32_t entering = at(i + radius + 1);
        for (int c = 0; c < 4; ++c)
            sums[c] += int((entering >> (c * 8)) & 0xff) - int((leaving >> (c * 8)) & 0xff);
    }
}

// The same down the columns, all at once row by row, so that memory is read in order.
void columnPass(const Bitmap& in, Bitmap& out, int radius)
{
    int width = in.width(), height = in.height();
    int window = 2 * radius + 1;
    WindowAverage average(window);
    std::vector<int> sums(size_t(width) * 4, 0);
    auto row = [&](int y) { return in.row(std::clamp(y, 0, height - 1)); };
    auto add = [&](const uint32_t* line, int sign) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line);
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += sign * bytes[i];
    };
    for (int y = -radius; y <= radius; ++y)
        add(row(y), 1);
    for (int y = 0; y < height; ++y) {
        uint8_t* target = reinterpret_cast<uint8_t*>(out.row(y));
        for (size_t i = 0; i < sums.size(); ++i)
            target[i] = uint8_t(average(sums[i]));
        add(row(y + radius + 1), 1);
        add(row(y - radius), -1);
    }
}

} // namespace

RefPtr<Bitmap> boxBlur(const Bitmap& source, double radius)
{
    auto result = source.copy();
    auto scratch = Bitmap::create(source.width(), source.height());
    if (!result || !scratch)
        return nullptr;
    // Three passes of a box whose width gives the gaussian's spread.
    int box = std::max(1, int(std::lround(radius / std::sqrt(3.0))));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < source.height(); ++y)
            rowPass(result->row(y), scratch->row(y), source.width(), box);
        columnPass(*scratch, *result, box);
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
