// The photo tasks on a 12-megapixel photo. Resize Photos' work (a JPEG decoded with the size hint, fitted
// into 1024 × 1024 at scale 1, encoded at quality 0.9) beside ImageMagick doing the same through
// MagickWand with the same "jpeg:size" hint, its OpenMP kept to one thread on the program's one CPU:
// within 1.5 times its time, both results showing the same picture. Every filter of Apply Photo Filter
// on the decoded photo, each within a limit of a second; the blur that the three blurs start from (three
// box passes) is first checked against a plain reference of the same passes.

#include "image/ImageCodec.h"
#include "image/PhotoEffects.h"
#include "support/BenchSupport.h"
#include "support/ImageMagickPeer.h"
#include "tasks/media/KPTask_ApplyPhotoFilter.h"
#include "tasks/media/KPTask_ResizePhoto.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <wand/MagickWand.h>

using namespace Orvex;

namespace {

constexpr int sourceWidth = 4000;
constexpr int sourceHeight = 3000;
constexpr int target = 1024;
constexpr double quality = 0.9;

const RefPtr<Orvex::Image>& photo()
{
    static const RefPtr<Orvex::Image> image = Orvex::Image::create(OrvexBench::photoLikeBitmap(sourceWidth, sourceHeight, 4242), 1);
    return image;
}

const RefPtr<Data>& photoJPEG()
{
    static const RefPtr<Data> encoded = ImageCodec::encodeJPEG(*photo(), 0.92);
    return encoded;
}

RefPtr<Data> orvexResize()
{
    static const RefPtr<KPTask_ResizePhoto> task = [] {
        auto made = KPTask::newTask<KPTask_ResizePhoto>(1);
        made->setWidth(std::to_string(target));
        made->setHeight(std::to_string(target));
        return made;
    }();
    std::span<const uint8_t> bytes = photoJPEG()->span();
    std::optional<PixelSize> size = ImageCodec::pixelSize(bytes);
    Size fit = UIImageExtended::fitImageSize({ double(size->width), double(size->height) }, { target, target });
    ImageCodec::DecodeOptions options { .scale = 1 };
    options.minimumPixelSize = static_cast<int>(std::ceil(std::max(fit.width, fit.height)));
    RefPtr<Orvex::Image> decoded = ImageCodec::decode(bytes, options);
    RefPtr<Orvex::Image> resized = decoded ? task->resizeImage(decoded, { target, target }) : nullptr;
    return resized ? ImageCodec::encodeJPEG(*resized, quality) : nullptr;
}

RefPtr<Data> imageMagickResize()
{
    Size fit = UIImageExtended::fitImageSize({ sourceWidth, sourceHeight }, { target, target });
    return OrvexBench::imageMagickResizeJPEG(*photoJPEG(), fit, quality, std::to_string(target) + "x" + std::to_string(target));
}

void resizeBenchmark(benchmark::State& state, RefPtr<Data> (*resize)())
{
    for (auto _ : state) {
        RefPtr<Data> encoded = resize();
        if (!encoded) {
            state.SkipWithError("no result");
            return;
        }
        benchmark::DoNotOptimize(encoded->length());
    }
}

BENCHMARK_CAPTURE(resizeBenchmark, orvex, orvexResize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(resizeBenchmark, imagemagick, imageMagickResize)->Unit(benchmark::kMillisecond)->UseRealTime();

void filterBenchmark(benchmark::State& state)
{
    auto effect = static_cast<PhotoEffects::Effect>(state.range(0));
    for (auto _ : state) {
        RefPtr<Orvex::Image> filtered = PhotoEffects::apply(*photo(), effect);
        if (!filtered) {
            state.SkipWithError("no result");
            return;
        }
        benchmark::DoNotOptimize(filtered.get());
    }
}

BENCHMARK(filterBenchmark)->DenseRange(1, 16)->Unit(benchmark::kMillisecond)->UseRealTime();

// The blur the filters start from, computed the plain way as a reference: three passes of a box of the
// same width along the rows and then the columns, edges repeated, in floating point and rounded once.
// Ours rounds after every pass, so the two may differ by a few levels, never by a different picture.
std::vector<float> referenceBoxBlur(const Bitmap& source, double radius)
{
    int width = source.width(), height = source.height();
    int box = std::max(1, int(std::lround(radius / std::sqrt(3.0))));
    std::vector<float> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(source.row(y));
        for (int i = 0; i < width * 4; ++i)
            pixels[size_t(y) * width * 4 + i] = row[i];
    }
    std::vector<float> line;
    auto pass = [&](size_t start, size_t stride, int count) {
        line.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = pixels[start + size_t(i) * stride];
        for (int i = 0; i < count; ++i) {
            double sum = 0;
            for (int k = -box; k <= box; ++k)
                sum += line[size_t(std::clamp(i + k, 0, count - 1))];
            pixels[start + size_t(i) * stride] = float(sum / (2 * box + 1));
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < height; ++y) {
            for (int channel = 0; channel < 4; ++channel)
                pass(size_t(y) * width * 4 + channel, 4, width);
        }
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < 4; ++channel)
                pass(size_t(x) * 4 + channel, size_t(width) * 4, height);
        }
    }
    return pixels;
}

// The largest difference in levels between our blur and the reference, on a part of the photo (the
// reference is slow) that takes in two of its edges.
int blurDifference(double radius)
{
    const Bitmap& whole = photo()->bitmap();
    constexpr int side = 400;
    auto part = Bitmap::create(side, side);
    for (int y = 0; y < side; ++y)
        std::memcpy(part->row(y), whole.row(y), size_t(side) * 4);
    RefPtr<Bitmap> ours = PhotoEffects::boxBlur(*part, radius);
    std::vector<float> reference = referenceBoxBlur(*part, radius);
    int largest = 0;
    for (int y = 0; y < side; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(ours->row(y));
        for (int i = 0; i < side * 4; ++i)
            largest = std::max(largest, std::abs(int(row[i]) - int(std::lround(reference[size_t(y) * side * 4 + i]))));
    }
    return largest;
}

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::keepOpenMPToOneThread(argv);
    MagickWandGenesis();
    {
        RefPtr<Data> ours = orvexResize();
        RefPtr<Data> peer = imageMagickResize();
        auto size = ours ? ImageCodec::pixelSize(ours->span()) : std::nullopt;
        double apart = ours && peer ? OrvexBench::peakSignalToNoise(*ours, *peer) : 0;
        std::printf("resize: ours %zu bytes, ImageMagick %zu bytes, %.1f dB apart\n", ours ? ours->length() : 0,
            peer ? peer->length() : 0, apart);
        OrvexBench::expectSame("resize gives the same 1024 px picture", size && size->width == target && apart >= OrvexBench::samePicturePSNR);
    }

    OrvexBench::RatioTable table;
    table.comparePeer("12 MP JPEG to 1024 px, hinted decode", "resizeBenchmark/orvex", "resizeBenchmark/imagemagick", 1.5);
    for (int effect = 1; effect <= 13; ++effect) {
        std::string name = KPTask_ApplyPhotoFilter::filterNames()->at(size_t(effect)).string().utf8();
        table.compareLimit("filter " + name + " on 12 MP", "filterBenchmark/" + std::to_string(effect), 1.0);
    }
    // The blurs are limits as the other filters are; their blur is first checked against the reference.
    for (auto [effect, radius] : { std::pair { 14, 30 }, std::pair { 15, 10 }, std::pair { 16, 20 } }) {
        std::string name = KPTask_ApplyPhotoFilter::filterNames()->at(size_t(effect)).string().utf8();
        int difference = blurDifference(radius);
        std::printf("%s: the blur of radius %d is at most %d levels from the reference\n", name.c_str(), radius, difference);
        OrvexBench::expectSame("the blur of " + name, difference <= 3);
        table.compareLimit("filter " + name + " on 12 MP", "filterBenchmark/" + std::to_string(effect), 1.0);
    }
    int exitCode = table.run(argc, argv);
    MagickWandTerminus();
    return exitCode;
}
