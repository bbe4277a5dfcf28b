/*
 * Makes bitmaps and converts between the straight colours callers use and the premultiplied words
 * that are stored. The pixel accessors go through both conversions, so a translucent colour can
 * read back slightly changed. Width and height are set at construction, and the loops and bounds
 * tests rely on them.
 */
#include "image/Bitmap.h"

#include <cstring>

namespace Orvex {

Bitmap::Bitmap(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_pixels(static_cast<size_t>(width) * height * 4)
{
}

RefPtr<Bitmap> Bitmap::create(int width, int height)
{
    // The sides are widened to 64 bits before multiplying, because 65536 × 65536 would overflow an
    // int; 16384 × 8192 is exactly the limit and passes.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maximumPixelCount)
        return nullptr;
    return make<Bitmap>(width, height);
}

uint32_t Bitmap::premultiply(PixelRGBA pixel)
{
    // Divides by 255 with rounding, using shifts: 200 at alpha 128 gives t = 25728 and then 100.
    auto scale = [&](uint8_t channel) -> uint32_t {
        uint32_t t = channel * pixel.alpha + 128;
        return (t + (t >> 8)) >> 8;
    };
    return (uint32_t(pixel.alpha) << 24) | (scale(pixel.red) << 16) | (scale(pixel.green) << 8) | scale(pixel.blue);
}

PixelRGBA Bitmap::unpremultiply(uint32_t word)
{
    uint8_t alpha = word >> 24;
    if (!alpha)
        return {};
    // Channel 100 at alpha 128 gives 25564 / 128 = 199; a channel larger than its alpha would pass
    // 255 and is capped.
    auto unscale = [&](uint32_t channel) -> uint8_t {
        uint32_t value = (channel * 255 + alpha / 2) / alpha;
        return value > 255 ? 255 : value;
    };
    return { unscale((word >> 16) & 0xff), unscale((word >> 8) & 0xff), unscale(word & 0xff), alpha };
}

PixelRGBA Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {};
    return unpremultiply(row(y)[x]);
}

void Bitmap::setPixel(int x, int y, PixelRGBA pixel)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    row(y)[x] = premultiply(pixel);
}

bool Bitmap::hasTransparency() const
{
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* line = row(y);
        for (int x = 0; x < m_width; ++x) {
            if ((line[x] >> 24) != 0xff)
                return true;
        }
    }
    return false;
}

RefPtr<Bitmap> Bitmap::copy() const
{
    auto result = make<Bitmap>(m_width, m_height);
    std::memcpy(result->m_pixels.data(), m_pixels.data(), m_pixels.size());
    return result;
}

} // namespace Orvex
