/*
 * Builds small images in memory and compares their pixels for the image tests. makeImage draws an
 * image from a function of the position, and solidImage fills one through it. The named colours
 * serve both as input and as expected values, with near allowing for the loss of compression.
 */
#pragma once

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include <gtest/gtest.h>

namespace ImageTest {

using namespace Orvex;

// An image of w × h pixels at the scale, each pixel given by the function of its position.
template<typename Function> RefPtr<Image> makeImage(int width, int height, Function pixel, double scale = 1)
{
    // Width and height count pixels; the scale is only attached at the end and doesn't change how
    // many are drawn.
    auto bitmap = Bitmap::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y, pixel(x, y));
    }
    return Image::create(bitmap, scale);
}

inline RefPtr<Image> solidImage(int width, int height, PixelRGBA color, double scale = 1)
{
    return makeImage(
        width, height, [&](int, int) { return color; }, scale);
}

inline PixelRGBA at(const RefPtr<Image>& image, int x, int y)
{
    return image->bitmap().pixel(x, y);
}

// Compares each channel separately, alpha included, and the tolerance itself still passes: with
// the default of 2, 253 matches 255 but 252 doesn't.
inline ::testing::AssertionResult near(PixelRGBA actual, PixelRGBA expected, int tolerance = 2)
{
    // Taking the channels as int lets the difference go below zero before abs.
    auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.red, expected.red) && close(actual.green, expected.green) && close(actual.blue, expected.blue)
        && close(actual.alpha, expected.alpha))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(actual.red) << ", " << int(actual.green) << ", "
                                         << int(actual.blue) << ", " << int(actual.alpha) << ") expected ("
                                         << int(expected.red) << ", " << int(expected.green) << ", "
                                         << int(expected.blue) << ", " << int(expected.alpha) << ")";
}

constexpr PixelRGBA red { 255, 0, 0, 255 };
constexpr PixelRGBA green { 0, 255, 0, 255 };
constexpr PixelRGBA blue { 0, 0, 255, 255 };
constexpr PixelRGBA white { 255, 255, 255, 255 };
constexpr PixelRGBA black { 0, 0, 0, 255 };
constexpr PixelRGBA clear { 0, 0, 0, 0 };

} // namespace ImageTest
