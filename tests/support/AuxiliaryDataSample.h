#pragma once

#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include <vector>

namespace OrvexTest {

// One 8-bit component of the size, each pixel from its position, as the platform hands auxiliary data
// (depth, portrait matte).
inline Orvex::RefPtr<Orvex::Dictionary> auxiliaryDataSample(int width, int height, int seed, int64_t pixelFormat = 0x4C303038)
{
    using namespace Orvex;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.push_back(uint8_t(x * 17 + y * 29 + seed));
    }
    return Dictionary::create({
        { "kCGImageAuxiliaryDataInfoData", Data::create(std::move(pixels)) },
        { "kCGImageAuxiliaryDataInfoDataDescription",
            Dictionary::create({ { "Width", Value(int32_t(width)) }, { "Height", Value(int32_t(height)) },
                { "BytesPerRow", Value(int32_t(width)) }, { "PixelFormat", Value(pixelFormat) } }) },
    });
}

} // namespace OrvexTest
