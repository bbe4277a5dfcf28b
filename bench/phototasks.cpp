// The photo tasks on a 12-megapixel photo. Resize Photos' work (a JPEG decoded with the size hint, fitted
// into 1024 × 1024 at scale 1, encoded at quality 0.9) beside ImageMagick doing the same through
// MagickWand with the same "jpeg:size" hint: within 1.5 times its time. Every filter of Apply Photo
// Filter on the decoded photo, each within a limit; the three blurs beside MagickWand's gaussian blur of
// the same spread (its separable blur; ours also saturates and tints): within 2 times its time.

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

// The spread of our three box passes for a blur of that radius, as a gaussian's sigma.
double sigmaFor(double radius)
{
    double box = std::max(1.0, std::round(radius / std::sqrt(3.0)));
    double width = 2 * box + 1;
    return std::sqrt(3 * (width * width - 1) / 12);
}

MagickWand* photoWand()
{
    static MagickWand* wand = [] {
        MagickWand* made = NewMagickWand();
        std::vector<uint8_t> pixels(size_t(sourceWidth) * sourceHeight * 4);
        for (int y = 0; y < sourceHeight; ++y)
            std::memcpy(pixels.data() + size_t(y) * sourceWidth * 4, photo()->bitmap().row(y), size_t(sourceWidth) * 4);
        MagickConstituteImage(made, sourceWidth, sourceHeight, "BGRA", CharPixel, pixels.data());
        return made;
    }();
    return wand;
}

void imageMagickBlurBenchmark(benchmark::State& state)
{
    double sigma = sigmaFor(double(state.range(0)));
    for (auto _ : state) {
        MagickWand* copy = CloneMagickWand(photoWand());
        if (!MagickBlurImage(copy, 0, sigma)) {
            DestroyMagickWand(copy);
            state.SkipWithError("no result");
            return;
        }
        DestroyMagickWand(copy);
    }
}

BENCHMARK(imageMagickBlurBenchmark)->Arg(30)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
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
    const std::pair<int, int> blurs[] = { { 14, 30 }, { 15, 10 }, { 16, 20 } };
    for (auto [effect, radius] : blurs) {
        std::string name = KPTask_ApplyPhotoFilter::filterNames()->at(size_t(effect)).string().utf8();
        table.comparePeer("filter " + name + " on 12 MP vs gaussian blur", "filterBenchmark/" + std::to_string(effect),
            "imageMagickBlurBenchmark/" + std::to_string(radius), 2.0);
    }
    int exitCode = table.run(argc, argv);
    MagickWandTerminus();
    return exitCode;
}
