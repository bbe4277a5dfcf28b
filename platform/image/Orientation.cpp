/*
 * Finds the orientation tag in a TIFF-structured Exif block and rearranges a bitmap's pixels so
 * that the picture stands upright. Damaged data, a missing tag or a value outside 1 to 8 gives 1,
 * meaning as stored, and applyOrientation then hands back its source unchanged.
 */
#include "image/ImageCodecs.h"

namespace Orvex::ImageCodecs {

int exifOrientation(std::span<const uint8_t> tiff)
{
    if (tiff.size() < 8)
        return 1;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto read16 = [&](size_t at) -> uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto read32 = [&](size_t at) -> uint32_t {
        return little ? read16(at) | (read16(at + 2) << 16) : (read16(at) << 16) | read16(at + 2);
    };
    uint32_t ifd = read32(4);
    // The size is at least 8 here, so the subtraction cannot wrap; it leaves room for the two-byte
    // entry count.
    if (ifd > tiff.size() - 2)
        return 1;
    uint32_t count = read16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = ifd + 2 + size_t(i) * 12;
        if (entry + 12 > tiff.size())
            return 1;
        if (read16(entry) == 0x0112) {
            // A 16-bit value sits in the first two bytes of the entry's four-byte value field, in
            // either byte order.
            uint32_t value = read16(entry + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

RefPtr<Bitmap> applyOrientation(RefPtr<Bitmap> source, int orientation)
{
    if (!source || orientation <= 1 || orientation > 8)
        return source;
    bool swaps = orientation >= 5;
    int width = source->width();
    int height = source->height();
    auto result = Bitmap::create(swaps ? height : width, swaps ? width : height);
    if (!result)
        return source;
    int outWidth = result->width();
    int outHeight = result->height();
    for (int y = 0; y < height; ++y) {
        const uint32_t* line = source->row(y);
        for (int x = 0; x < width; ++x) {
            int ox = x;
            int oy = y;
            // Where the stored pixel (x, y) lands once the picture is shown upright.
            switch (orientation) {
            case 2:
                ox = width - 1 - x;
                break;
            case 3:
                ox = width - 1 - x;
                oy = height - 1 - y;
                break;
            case 4:
                oy = height - 1 - y;
                break;
            case 5:
                ox = y;
                oy = x;
                break;
            // A quarter turn clockwise: with 4 x 3 stored the result is 3 x 4, and pixel (0, 0)
            // goes to (3 - 1 - 0, 0) = (2, 0), the top right corner.
            case 6:
                ox = outWidth - 1 - y;
                oy = x;
                break;
            case 7:
                ox = outWidth - 1 - y;
                oy = outHeight - 1 - x;
                break;
            case 8:
                ox = y;
                oy = outHeight - 1 - x;
                break;
            }
            result->row(oy)[ox] = line[x];
        }
    }
    return result;
}

} // namespace Orvex::ImageCodecs
