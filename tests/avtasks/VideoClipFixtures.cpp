/*
 * Makes test videos with ffmpeg and measures results with ffprobe and a pixel comparison, so that
 * video tasks are judged by tools other than their own code. Tests make a clip, run a task on it,
 * then probe the output or extract a frame from it and from the source and compare the two. Each
 * function works through files on disk and shares no state with the others; failures come back as
 * false, as empty results or as the largest difference.
 */
#include "avtasks/VideoClipFixtures.h"

#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "runtime/String.h"
#include "support/TestSupport.h"
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace Orvex;

namespace VideoTest {

bool makeClip(const std::filesystem::path& path, const Clip& clip)
{
    std::ostringstream command;
    // The clip is made in two steps: the picture is encoded unturned into this neighbour file,
    // then copied with the rotate tag added, so the coded pixels stay as they were.
    auto plain = path.parent_path() / ("plain-" + path.filename().string());
    command << "ffmpeg -v error -y -f lavfi -i testsrc=size=" << clip.width << "x" << clip.height << ":rate=" << clip.framesPerSecond
            << ":duration=" << clip.seconds;
    if (clip.withAudio)
        command << " -f lavfi -i sine=frequency=440:duration=" << clip.seconds << " -c:a aac";
    command << " -c:v libx264 -preset ultrafast -g " << clip.framesPerSecond << " -pix_fmt yuv420p -shortest "
            << OrvexTest::shellQuoted(plain.string()) << " && ffmpeg -v error -y -i " << OrvexTest::shellQuoted(plain.string())
            << " -c copy -metadata:s:v:0 rotate=" << clip.rotate << " " << OrvexTest::shellQuoted(path.string()) << " && echo made";
    // "made" is echoed only after both ffmpeg commands succeeded, because they are chained with
    // &&; the output text thus carries the exit status.
    bool made = OrvexTest::commandOutput(command.str()).find("made") != std::string::npos;
    // Also runs after a failure, so no intermediate file stays behind.
    std::filesystem::remove(plain);
    return made;
}

const std::map<std::string, std::string>* Probe::stream(const char* type) const
{
    // Returns the first stream of the type. The pointer leads into this Probe and is valid only
    // while the Probe lives and its streams are unchanged.
    for (const auto& each : streams) {
        auto found = each.find("codec_type");
        if (found != each.end() && found->second == type)
            return &each;
    }
    return nullptr;
}

Probe probe(const std::filesystem::path& path)
{
    std::string text = OrvexTest::commandOutput("ffprobe -v error -show_streams -show_format " + OrvexTest::shellQuoted(path.string()));
    Probe result;
    std::istringstream lines(text);
    std::string line;
    bool inStream = false;
    bool inFormat = false;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            inStream = true;
            result.streams.emplace_back();
        } else if (line == "[/STREAM]") {
            inStream = false;
        } else if (line == "[FORMAT]") {
            inFormat = true;
        } else if (line == "[/FORMAT]") {
            inFormat = false;
        } else if (auto equals = line.find('='); equals != std::string::npos) {
            // Splits at the first equals sign, so a value may contain more of them. Stream tags
            // keep their prefix: "TAG:language=eng" is stored under "TAG:language".
            std::string key = line.substr(0, equals);
            std::string value = line.substr(equals + 1);
            if (inStream)
                result.streams.back()[key] = value;
            else if (inFormat && key == "duration")
                result.duration = std::atof(value.c_str());
        }
    }
    return result;
}

double meanDifference(const std::filesystem::path& a, const std::filesystem::path& b)
{
    auto load = [](const std::filesystem::path& path) -> RefPtr<Image> {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A missing file reads as no bytes and gives null, which ends as 255 below.
        return bytes.empty() ? nullptr : ImageCodec::decode(bytes);
    };
    RefPtr<Image> first = load(a);
    RefPtr<Image> second = load(b);
    if (!first || !second || first->pixelWidth() != second->pixelWidth() || first->pixelHeight() != second->pixelHeight())
        return 255;
    double total = 0;
    size_t count = 0;
    for (int y = 0; y < first->pixelHeight(); ++y) {
        const uint32_t* one = first->bitmap().row(y);
        const uint32_t* two = second->bitmap().row(y);
        for (int x = 0; x < first->pixelWidth(); ++x) {
            // Shifts 0, 8 and 16 visit the three low bytes; the top byte is left out. A single
            // pixel that differs by 30 in one channel gives 30 / 3 = 10.
            for (int shift = 0; shift < 24; shift += 8) {
                total += std::abs(int((one[x] >> shift) & 0xff) - int((two[x] >> shift) & 0xff));
                ++count;
            }
        }
    }
    return count ? total / double(count) : 255;
}

bool firstFrame(const std::filesystem::path& video, const std::filesystem::path& png, bool centredSquare)
{
    // The commas inside min() are escaped because ffmpeg separates filters with commas. Without an
    // offset crop takes the centre: 320 x 180 becomes the middle 180 x 180.
    std::string filter = centredSquare ? " -vf 'crop=min(iw\\,ih):min(iw\\,ih)'" : "";
    std::string command = "ffmpeg -v error -y -i " + OrvexTest::shellQuoted(video.string()) + filter + " -frames:v 1 "
        + OrvexTest::shellQuoted(png.string()) + " && echo made";
    return OrvexTest::commandOutput(command).find("made") != std::string::npos;
}

} // namespace VideoTest
