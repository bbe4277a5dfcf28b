/*
 * Keeps an encoded picture and finds its pixel size without decoding it. The constructor reads the
 * size from the header once, while imageWithSize() decodes the whole picture and draws it into a
 * new bitmap. A header that is not understood leaves the bounds at zero but does not prevent
 * drawing.
 */
#include "media/MediaItemArtwork.h"

#include "image/GraphicsContext.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(MediaItemArtwork, "MPMediaItemArtwork", b.property<&MediaItemArtwork::imageData>("imageData"))

namespace {

// Reads count bytes, at most 4, highest first: 01 2C gives 300. The caller checks that they exist.
uint32_t bigEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The pixel size in a PNG, GIF or JPEG header.
Size pixelSize(std::span<const uint8_t> bytes)
{
    // A PNG's signature, chunk length and chunk name fill 16 bytes; width and height follow.
    if (bytes.size() >= 24 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return { double(bigEndian(&bytes[16], 4)), double(bigEndian(&bytes[20], 4)) };
    // GIF stores the low byte first, so 2C 01 is 300.
    if (bytes.size() >= 10 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return { double(bytes[6] | bytes[7] << 8), double(bytes[8] | bytes[9] << 8) };
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {};
    size_t position = 2;
    // The furthest byte read below is position + 8, which this bound covers.
    while (position + 9 < bytes.size()) {
        if (bytes[position] != 0xFF) {
            ++position;
            continue;
        }
        uint8_t marker = bytes[position + 1];
        if (marker == 0xFF) {
            ++position;
            continue;
        }
        // These markers stand alone, with no length field to skip.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            position += 2;
            continue;
        }
        uint32_t length = bigEndian(&bytes[position + 2], 2);
        // C4, C8 and CC lie in the frame range but carry no picture size.
        bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame)
            return { double(bigEndian(&bytes[position + 7], 2)), double(bigEndian(&bytes[position + 5], 2)) };
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // leads to 20.
        position += 2 + length;
    }
    return {};
}

} // namespace

MediaItemArtwork::MediaItemArtwork(RefPtr<Data> data) : m_data(std::move(data))
{
    if (m_data)
        m_bounds.size = pixelSize(m_data->span());
}

RefPtr<Image> MediaItemArtwork::imageWithSize(Size size) const
{
    // Written as !(x > 0) so that NaN is refused too.
    if (!m_data || !(size.width > 0) || !(size.height > 0))
        return nullptr;
    RefPtr<Image> picture = ImageCodec::decode(m_data->span());
    if (!picture)
        return nullptr;
    GraphicsContext context(size, Screen::mainScale());
    if (!context.isValid())
        return nullptr;
    context.setInterpolationQuality(InterpolationQuality::High);
    context.clear();
    context.drawImage(*picture, { { 0, 0 }, size });
    return context.makeImage();
}

} // namespace Orvex
