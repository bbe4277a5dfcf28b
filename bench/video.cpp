// Trim a 60-second 1080p H.264 clip with sound to 30 seconds by stream copy, the way Trim Videos does
// (through the video module), side by side with the ffmpeg command copying the same range
// ("-ss 10 -i clip -t 30 -c copy"). Both write a QuickTime movie; the peer's time includes its own
// start-up, ours the call into the loaded module. Target: within 1.2 times the ffmpeg command's time.

#include "runtime/String.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "video/VideoEditor.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Orvex;

namespace {

constexpr double spanStart = 10;
constexpr double spanLength = 30;

OrvexBench::TemporaryFolder& benchFolder()
{
    static OrvexBench::TemporaryFolder folder("video");
    return folder;
}

std::string quotedPath(const std::filesystem::path& path)
{
    std::string quoted = "'";
    for (char c : path.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A minute of the moving test pattern at 1080p and 30 frames a second with a tone, a key frame a second.
const std::filesystem::path& sourceClip()
{
    static const std::filesystem::path clip = [] {
        auto path = benchFolder().path() / "source.mov";
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 -f lavfi -i "
                              "sine=frequency=440:duration=60 -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p -c:a aac -shortest "
            + quotedPath(path);
        OrvexBench::expectSame("the source clip is made", std::system(command.c_str()) == 0);
        return path;
    }();
    return clip;
}

bool orvexTrim(const std::filesystem::path& output)
{
    String error;
    return VideoEditor::trim(String(sourceClip().string()), String(output.string()), spanStart, spanStart + spanLength, {}, &error)
        == VideoEditor::Outcome::Written;
}

bool ffmpegTrim(const std::filesystem::path& output)
{
    std::string command = "ffmpeg -v error -y -ss " + std::to_string(int(spanStart)) + " -i " + quotedPath(sourceClip()) + " -t "
        + std::to_string(int(spanLength)) + " -c copy " + quotedPath(output);
    return std::system(command.c_str()) == 0;
}

double probedDuration(const std::filesystem::path& file)
{
    std::string command = "ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 " + quotedPath(file);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char line[64] {};
    bool read = std::fgets(line, sizeof(line), pipe);
    pclose(pipe);
    return read ? std::atof(line) : -1;
}

void trimBenchmark(benchmark::State& state, bool (*trim)(const std::filesystem::path&), const char* name)
{
    auto output = benchFolder().path() / (std::string(name) + ".mov");
    double started = OrvexBench::cpuSeconds();
    for (auto _ : state) {
        if (!trim(output))
            state.SkipWithError("the trim failed");
    }
    OrvexBench::reportCPUTime(state, started);
}

} // namespace

BENCHMARK_CAPTURE(trimBenchmark, copy/orvex, orvexTrim, "orvex")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(trimBenchmark, copy/ffmpeg, ffmpegTrim, "ffmpeg")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    auto ours = benchFolder().path() / "check-orvex.mov";
    auto peer = benchFolder().path() / "check-ffmpeg.mov";
    OrvexBench::expectSame("both trims succeed", orvexTrim(ours) && ffmpegTrim(peer));
    double ourDuration = probedDuration(ours);
    double peerDuration = probedDuration(peer);
    std::printf("trimmed: ours %.3f s, ffmpeg %.3f s; %ju and %ju bytes\n", ourDuration, peerDuration,
        uintmax_t(std::filesystem::file_size(ours)), uintmax_t(std::filesystem::file_size(peer)));
    OrvexBench::expectSame("the same span", std::abs(ourDuration - peerDuration) < 0.1 && std::abs(ourDuration - spanLength) < 0.1);

    OrvexBench::RatioTable table;
    table.comparePeer("trim 60 s 1080p to 30 s by stream copy", "trimBenchmark/copy/orvex", "trimBenchmark/copy/ffmpeg", 1.2);
    return table.run(argc, argv);
}
