// Decode a 12-megapixel JPEG, resize it to fit 512 × 512 and encode it again at quality 0.9, side by
// side with ImageMagick doing the same in this process through MagickWand (its start-up is paid once,
// outside the timing, as ours is). Two pairs: both sides decoding every pixel, and both asking the JPEG
// decoder for a reduced decode that still covers the result (ours through the decode options, the peer
// through "jpeg:size"). Both run on one CPU, ImageMagick with OpenMP kept to one thread. Target: within
// 1.5 times ImageMagick's time.

#include "image/ImageCodec.h"
#include "support/BenchSupport.h"
#include "support/ImageMagickPeer.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <wand/MagickWand.h>

// MagickCore declares its own global Image: ours is named in full.
using namespace Orvex;

namespace {

constexpr int sourceWidth = 4000;
constexpr int sourceHeight = 3000;
constexpr int target = 512;
constexpr double quality = 0.9;

const RefPtr<Data>& source()
{
    static const RefPtr<Data> encoded
        = ImageCodec::encodeJPEG(*Orvex::Image::create(OrvexBench::photoLikeBitmap(sourceWidth, sourceHeight, 12345)), 0.92);
    return encoded;
}

Size fitted()
{
    return UIImageExtended::fitImageSize({ sourceWidth, sourceHeight }, { target, target });
}

// The product's path, as the resize-photo task takes it: decode, fit into the box at scale 1, encode.
RefPtr<Data> orvexResize(bool hinted)
{
    std::span<const uint8_t> bytes = source()->span();
    ImageCodec::DecodeOptions options { .scale = 1 };
    if (hinted) {
        // Both sides must stay at least as large as the longer side of the result before resampling.
        std::optional<PixelSize> size = ImageCodec::pixelSize(bytes);
        Size fit = UIImageExtended::fitImageSize({ double(size->width), double(size->height) }, { target, target });
        options.minimumPixelSize = static_cast<int>(std::ceil(std::max(fit.width, fit.height)));
    }
    RefPtr<Orvex::Image> decoded = ImageCodec::decode(bytes, options);
    RefPtr<Orvex::Image> resized = UIImageExtended::resizeImageToFitSize(decoded, { target, target }, 1);
    return resized ? ImageCodec::encodeJPEG(*resized, quality) : nullptr;
}

// What `convert source.jpg [-define jpeg:size=512x512] -resize 512x512 -quality 90 out.jpg` does.
RefPtr<Data> imageMagickResize(bool hinted)
{
    std::string hint = hinted ? std::to_string(target) + "x" + std::to_string(target) : std::string();
    return OrvexBench::imageMagickResizeJPEG(*source(), fitted(), quality, hint);
}

void resizeBenchmark(benchmark::State& state, RefPtr<Data> (*resize)(bool), bool hinted)
{
    for (auto _ : state) {
        RefPtr<Data> encoded = resize(hinted);
        if (!encoded) {
            state.SkipWithError("no result");
            return;
        }
        benchmark::DoNotOptimize(encoded->length());
    }
}

BENCHMARK_CAPTURE(resizeBenchmark, full/orvex, orvexResize, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(resizeBenchmark, full/imagemagick, imageMagickResize, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(resizeBenchmark, hinted/orvex, orvexResize, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(resizeBenchmark, hinted/imagemagick, imageMagickResize, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void expectSamePicture(const char* what, bool hinted)
{
    RefPtr<Data> ours = orvexResize(hinted);
    RefPtr<Data> peer = imageMagickResize(hinted);
    double ratio = ours && peer ? OrvexBench::peakSignalToNoise(*ours, *peer) : 0;
    std::printf("%s: ours %zu bytes, ImageMagick %zu bytes, %.1f dB apart\n", what, ours ? ours->length() : 0,
        peer ? peer->length() : 0, ratio);
    OrvexBench::expectSame(what, ratio >= OrvexBench::samePicturePSNR);
}

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::keepOpenMPToOneThread(argv);
    MagickWandGenesis();
    expectSamePicture("full decode", false);
    expectSamePicture("reduced decode", true);

    OrvexBench::RatioTable table;
    table.comparePeer("12 MP JPEG to 512 px, full decode", "resizeBenchmark/full/orvex",
        "resizeBenchmark/full/imagemagick", 1.5);
    table.comparePeer("12 MP JPEG to 512 px, reduced decode", "resizeBenchmark/hinted/orvex",
        "resizeBenchmark/hinted/imagemagick", 1.5);
    int exitCode = table.run(argc, argv);
    MagickWandTerminus();
    return exitCode;
}
