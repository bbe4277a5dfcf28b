#pragma once

// What the image benchmarks share: a photo-like picture to work on, ImageMagick's side of a resize
// through MagickWand (only the programs that link MagickWand include this), and the check that two
// encoded results show the same picture.

#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <wand/MagickWand.h>

namespace OrvexBench {

// Smooth gradients with fine texture, so that a JPEG of it has a realistic size.
inline Orvex::RefPtr<Orvex::Bitmap> photoLikeBitmap(int width, int height, uint32_t seed)
{
    auto bitmap = Orvex::Bitmap::create(width, height);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = bitmap->row(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            int noise = static_cast<int>((seed >> 24) & 15) - 8;
            double wave = 40 * std::sin(x / 90.0) * std::cos(y / 70.0);
            auto channel = [&](double base) { return static_cast<uint32_t>(std::clamp(base + wave + noise, 0.0, 255.0)); };
            row[x] = 0xff000000u | (channel(x * 255.0 / width) << 16) | (channel(y * 255.0 / height) << 8) | channel(128);
        }
    }
    return bitmap;
}

// What `convert source.jpg [-define jpeg:size=<hint>] -resize <fit> -quality <q> out.jpg` does.
inline Orvex::RefPtr<Orvex::Data> imageMagickResizeJPEG(const Orvex::Data& source, Orvex::Size fit, double quality, const std::string& hint)
{
    MagickWand* wand = NewMagickWand();
    if (!hint.empty())
        MagickSetOption(wand, "jpeg:size", hint.c_str());
    Orvex::RefPtr<Orvex::Data> result;
    if (MagickReadImageBlob(wand, source.bytes(), source.length())
        && MagickResizeImage(wand, std::lround(fit.width), std::lround(fit.height), UndefinedFilter, 1.0)
        && MagickSetCompressionQuality(wand, static_cast<size_t>(quality * 100))
        && MagickSetImageCompressionQuality(wand, static_cast<size_t>(quality * 100)) && MagickSetImageFormat(wand, "JPEG")) {
        size_t length = 0;
        unsigned char* bytes = MagickGetImageBlob(wand, &length);
        if (bytes) {
            result = Orvex::Data::create(std::vector<uint8_t>(bytes, bytes + length));
            MagickRelinquishMemory(bytes);
        }
    }
    DestroyMagickWand(wand);
    return result;
}

// The peak signal-to-noise ratio between two encoded pictures in decibels; 0 when either does not
// decode or their pixel sizes differ.
inline double peakSignalToNoise(const Orvex::Data& ours, const Orvex::Data& peer)
{
    Orvex::RefPtr<Orvex::Image> a = Orvex::ImageCodec::decode(ours.span());
    Orvex::RefPtr<Orvex::Image> b = Orvex::ImageCodec::decode(peer.span());
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight())
        return 0;
    double squares = 0;
    for (int y = 0; y < a->pixelHeight(); ++y) {
        const uint8_t* left = reinterpret_cast<const uint8_t*>(a->bitmap().row(y));
        const uint8_t* right = reinterpret_cast<const uint8_t*>(b->bitmap().row(y));
        for (int x = 0; x < a->pixelWidth() * 4; ++x) {
            double difference = double(left[x]) - double(right[x]);
            squares += difference * difference;
        }
    }
    double mean = squares / (double(a->pixelWidth()) * a->pixelHeight() * 4);
    return mean ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
}

// What two resized results must reach against each other: the resampling filters differ in detail (and
// each result is a lossy JPEG), but both must show the same picture.
inline constexpr double samePicturePSNR = 30;

} // namespace OrvexBench
