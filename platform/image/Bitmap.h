#pragma once

#include "core/RefCounted.h"
#include "image/PixelBuffer.h"
#include <cstddef>
#include <cstdint>

namespace Orvex {

// Straight (not premultiplied) 8-bit colour of one pixel.
struct PixelRGBA {
    uint8_t red { 0 };
    uint8_t green { 0 };
    uint8_t blue { 0 };
    uint8_t alpha { 0 };
    bool operator==(const PixelRGBA&) const = default;
};

// The pixels of an image: 8 bits per channel, premultiplied alpha, one native-endian 32-bit word per
// pixel holding A, R, G, B from the high byte down (so B, G, R, A in memory on little-endian
// machines). That is the drawing library's own format, so images are drawn and drawn into without
// conversion. Rows are packed (4 × width bytes). A bitmap is shared between images and is not changed
// once an image holds it.
class Bitmap final : public RefCounted<Bitmap> {
public:
    // The largest bitmap made, in pixels: decoders refuse bigger claims instead of exhausting memory.
    static constexpr uint64_t maximumPixelCount = 1ull << 27;

    // A transparent bitmap, or null when a side is not positive or the size is over the limit.
    static RefPtr<Bitmap> create(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t bytesPerRow() const { return static_cast<size_t>(m_width) * 4; }
    uint8_t* data() { return m_pixels.data(); }
    const uint8_t* data() const { return m_pixels.data(); }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(m_pixels.data() + bytesPerRow() * y); }
    const uint32_t* row(int y) const { return reinterpret_cast<const uint32_t*>(m_pixels.data() + bytesPerRow() * y); }

    // Straight colour of a pixel (transparent outside the bitmap).
    PixelRGBA pixel(int x, int y) const;
    void setPixel(int x, int y, PixelRGBA);
    bool hasTransparency() const;
    RefPtr<Bitmap> copy() const;

    static uint32_t premultiply(PixelRGBA);
    static PixelRGBA unpremultiply(uint32_t);

    Bitmap(int width, int height);

private:
    int m_width;
    int m_height;
    PixelBuffer m_pixels;
};

} // namespace Orvex
