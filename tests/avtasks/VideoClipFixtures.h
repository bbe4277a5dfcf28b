#pragma once

#include "support/TestSupport.h"
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace VideoTest {

struct Clip {
    int width { 320 };
    int height { 180 };
    double seconds { 4 };
    // Clockwise degrees the player turns the picture (the "rotate" tag of the video stream).
    int rotate { 0 };
    bool withAudio { true };
    int framesPerSecond { 25 };
};

// A clip made by the ffmpeg command from its test pattern (and a tone), H.264 with a key frame every
// second; false when the command failed.
bool makeClip(const std::filesystem::path&, const Clip&);

// What ffprobe says of a file: one map of keys per stream ("codec_type", "width", "rotation"...), and the
// container's "duration".
struct Probe {
    std::vector<std::map<std::string, std::string>> streams;
    double duration { 0 };
    const std::map<std::string, std::string>* stream(const char* type) const;
};
Probe probe(const std::filesystem::path&);

// The mean difference of the channels of two images of the same size, from 0 to 255; 255 when their
// sizes differ or either cannot be read.
double meanDifference(const std::filesystem::path& a, const std::filesystem::path& b);

// The first frame of a video, upright as players show it, optionally cut to its centred square, as PNG.
bool firstFrame(const std::filesystem::path& video, const std::filesystem::path& png, bool centredSquare);

} // namespace VideoTest
