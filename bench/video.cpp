// Trim a 60-second 1080p H.264 clip with sound to 30 seconds by stream copy, the way Trim Videos does
// (through the video module), side by side with the same stream copy written directly against FFmpeg's
// libraries in this process: open, seek back to the key frame at or before the start, copy the video and
// sound packets up to the end with their times moved to the new zero, write the trailer. Both write a
// QuickTime movie, and before anything is timed both movies must hold the same packets (stream, times,
// flags, bytes). Target: within 1.2 times the direct calls.

#include "runtime/String.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include "video/VideoEditor.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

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

// The peer: the stream copy as a program that calls FFmpeg itself writes it.
bool libraryTrim(const std::filesystem::path& outputPath)
{
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool written = false;
    auto finish = [&](bool result) {
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
        avformat_close_input(&input);
        av_packet_free(&packet);
        return result;
    };
    std::string source = sourceClip().string();
    std::string destination = outputPath.string();
    if (avformat_open_input(&input, source.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(input, nullptr) < 0)
        return finish(false);
    if (avformat_alloc_output_context2(&output, nullptr, nullptr, destination.c_str()) < 0)
        return finish(false);
    int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    double end = std::min(spanStart + spanLength, double(input->duration) / AV_TIME_BASE);
    std::vector<int> mapped(input->nb_streams, -1);
    for (unsigned index = 0; index < input->nb_streams; ++index) {
        const AVStream* in = input->streams[index];
        AVMediaType kind = in->codecpar->codec_type;
        if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* out = avformat_new_stream(output, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return finish(false);
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        mapped[index] = out->index;
    }
    if (avio_open(&output->pb, destination.c_str(), AVIO_FLAG_WRITE) < 0)
        return finish(false);
    output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_MAKE_ZERO;
    if (avformat_write_header(output, nullptr) < 0)
        return finish(false);
    if (av_seek_frame(input, -1, int64_t(spanStart * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD) < 0)
        return finish(false);
    // The first video key frame read after the seek is the new zero of every stream.
    double origin = NAN;
    std::vector<bool> ended(input->nb_streams, false);
    while (av_read_frame(input, packet) >= 0) {
        int index = packet->stream_index;
        const AVStream* in = input->streams[index];
        double seconds = packet->pts == AV_NOPTS_VALUE ? NAN : double(packet->pts) * av_q2d(in->time_base);
        int64_t decodeStamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        double decodeSeconds = decodeStamp == AV_NOPTS_VALUE ? NAN : double(decodeStamp) * av_q2d(in->time_base);
        bool keep = mapped[index] >= 0 && !ended[index];
        if (keep && std::isnan(origin)) {
            keep = index == video && (packet->flags & AV_PKT_FLAG_KEY);
            if (keep)
                origin = std::isnan(seconds) ? spanStart : seconds;
        }
        if (keep && decodeSeconds >= end) {
            ended[index] = true;
            keep = false;
            bool all = true;
            for (size_t each = 0; each < mapped.size(); ++each)
                all = all && (mapped[each] < 0 || ended[each]);
            if (all) {
                av_packet_unref(packet);
                break;
            }
        }
        if (keep && seconds < origin && index != video)
            keep = false;
        if (!keep) {
            av_packet_unref(packet);
            continue;
        }
        int64_t shift = std::llround(origin / av_q2d(in->time_base));
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        AVStream* out = output->streams[mapped[index]];
        av_packet_rescale_ts(packet, in->time_base, out->time_base);
        packet->stream_index = out->index;
        packet->pos = -1;
        if (av_interleaved_write_frame(output, packet) < 0)
            return finish(false);
        written = true;
    }
    return finish(written && av_write_trailer(output) >= 0);
}

// What a movie holds, packet by packet: stream, times, flags, size and a digest of the bytes.
struct PacketRecord {
    int stream;
    int64_t pts;
    int64_t dts;
    int64_t duration;
    int flags;
    int size;
    size_t digest;
    bool operator==(const PacketRecord&) const = default;
};

std::vector<PacketRecord> packetsOf(const std::filesystem::path& file)
{
    std::vector<PacketRecord> records;
    AVFormatContext* input = nullptr;
    std::string path = file.string();
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return records;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(input, packet) >= 0) {
            std::string_view bytes(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
            records.push_back({ packet->stream_index, packet->pts, packet->dts, packet->duration,
                packet->flags & AV_PKT_FLAG_KEY, packet->size, std::hash<std::string_view>()(bytes) });
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return records;
}

double durationOf(const std::filesystem::path& file)
{
    AVFormatContext* input = nullptr;
    std::string path = file.string();
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    double seconds = avformat_find_stream_info(input, nullptr) >= 0 ? double(input->duration) / AV_TIME_BASE : -1;
    avformat_close_input(&input);
    return seconds;
}

void trimBenchmark(benchmark::State& state, bool (*trim)(const std::filesystem::path&), const char* name)
{
    auto output = benchFolder().path() / (std::string(name) + ".mov");
    double started = OrvexBench::cpuSeconds();
    for (auto _ : state) {
        // Each trim writes a new file, as a person's does: truncating the last one would wait for the
        // disk to take it first, which neither side's trim is about.
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
        if (!trim(output))
            state.SkipWithError("the trim failed");
    }
    OrvexBench::reportCPUTime(state, started);
}

} // namespace

BENCHMARK_CAPTURE(trimBenchmark, copy/orvex, orvexTrim, "orvex")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(trimBenchmark, copy/libraries, libraryTrim, "libraries")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    auto ours = benchFolder().path() / "check-orvex.mov";
    auto peer = benchFolder().path() / "check-libraries.mov";
    OrvexBench::expectSame("both trims succeed", orvexTrim(ours) && libraryTrim(peer));
    auto ourPackets = packetsOf(ours);
    auto peerPackets = packetsOf(peer);
    double ourDuration = durationOf(ours);
    std::printf("trimmed: ours %.3f s in %zu packets, the direct calls %.3f s in %zu packets; %ju and %ju bytes\n",
        ourDuration, ourPackets.size(), durationOf(peer), peerPackets.size(), uintmax_t(std::filesystem::file_size(ours)),
        uintmax_t(std::filesystem::file_size(peer)));
    OrvexBench::expectSame("the same packets", !ourPackets.empty() && ourPackets == peerPackets);
    OrvexBench::expectSame("the span asked for", std::abs(ourDuration - spanLength) < 0.1);

    OrvexBench::RatioTable table;
    table.comparePeer("trim 60 s 1080p to 30 s by stream copy, against FFmpeg's library calls", "trimBenchmark/copy/orvex",
        "trimBenchmark/copy/libraries", 1.2);
    return table.run(argc, argv);
}
