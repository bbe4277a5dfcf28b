// Decode, resize to fit 512 × 512 and re-encode a 12-megapixel JPEG, side by side with ImageMagick's
// `convert` doing the same in a subprocess. Target: within 1.5 times ImageMagick's time.

#include "image/GraphicsContext.h"
#include "image/ImageCodec.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace Orvex;

namespace {

constexpr int sourceWidth = 4000;
constexpr int sourceHeight = 3000;
constexpr int target = 512;
constexpr double quality = 0.9;

std::filesystem::path s_folder;
RefPtr<Data> s_source;
double s_bestOrvex = 0;
double s_bestConvert = 0;
int s_resultWidth = 0;
int s_resultHeight = 0;

void keepBest(double& best, double seconds)
{
    best = best ? std::min(best, seconds) : seconds;
}

// A photo-like picture: smooth gradients with fine texture, so the JPEG has a realistic size.
RefPtr<Data> makeSource()
{
    auto bitmap = Bitmap::create(sourceWidth, sourceHeight);
    uint32_t seed = 12345;
    for (int y = 0; y < sourceHeight; ++y) {
        uint32_t* row = bitmap->row(y);
        for (int x = 0; x < sourceWidth; ++x) {
            seed = seed * 1664525 + 1013904223;
            int noise = static_cast<int>((seed >> 24) & 15) - 8;
            double wave = 40 * std::sin(x / 90.0) * std::cos(y / 70.0);
            auto channel
                = [&](double base) { return static_cast<uint32_t>(std::clamp(base + wave + noise, 0.0, 255.0)); };
            row[x] = 0xff000000u | (channel(x * 255.0 / sourceWidth) << 16) | (channel(y * 255.0 / sourceHeight) << 8)
                | channel(128);
        }
    }
    return ImageCodec::encodeJPEG(*Image::create(bitmap), 0.92);
}

void orvexDecodeResizeEncode(benchmark::State& state)
{
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::optional<PixelSize> size = ImageCodec::pixelSize(s_source->span());
        Size fitted = UIImageExtended::fitImageSize({ double(size->width), double(size->height) }, { target, target });
        // Both sides must stay at least as large as the longer side of the result before resampling.
        int needed = static_cast<int>(std::ceil(std::max(fitted.width, fitted.height)));
        RefPtr<Image> decoded = ImageCodec::decode(s_source->span(), { .scale = 1, .minimumPixelSize = needed });
        GraphicsContext context({ std::round(fitted.width), std::round(fitted.height) }, 1);
        context.setInterpolationQuality(InterpolationQuality::High);
        context.drawImage(*decoded, { { 0, 0 }, context.size() });
        RefPtr<Image> resized = context.makeImage();
        RefPtr<Data> encoded = ImageCodec::encodeJPEG(*resized, quality);
        benchmark::DoNotOptimize(encoded->length());
        keepBest(s_bestOrvex, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        s_resultWidth = resized->pixelWidth();
        s_resultHeight = resized->pixelHeight();
    }
}
BENCHMARK(orvexDecodeResizeEncode)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void imageMagickConvert(benchmark::State& state)
{
    std::string command = "convert '" + (s_folder / "source.jpg").string() + "' -resize " + std::to_string(target) + "x"
        + std::to_string(target) + " -quality " + std::to_string(int(quality * 100)) + " '"
        + (s_folder / "convert.jpg").string() + "'";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        keepBest(s_bestConvert, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(imageMagickConvert)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    s_folder = std::filesystem::temp_directory_path() / ("orvex-bench-images-" + std::to_string(getpid()));
    std::filesystem::create_directories(s_folder);
    s_source = makeSource();
    std::ofstream(s_folder / "source.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(s_source->bytes()), s_source->length());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(s_folder, ignored);

    std::printf("12-megapixel JPEG (%zu bytes) to fit %dx%d (%dx%d): orvex %.1f ms, convert %.1f ms (best of 10)\n",
        s_source->length(), target, target, s_resultWidth, s_resultHeight, s_bestOrvex * 1000, s_bestConvert * 1000);
    if (!s_bestConvert || !s_bestOrvex)
        return 1;
    double ratio = s_bestOrvex / s_bestConvert;
    std::printf("ratio %.2f (limit 1.5) %s\n", ratio, ratio <= 1.5 ? "OK" : "TOO SLOW");
    return ratio <= 1.5 ? 0 : 1;
}
