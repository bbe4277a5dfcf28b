#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Orvex {

class Image;

// Video files through FFmpeg (the video module, loaded at first use): what a video holds, a span cut
// out without re-encoding, an upright square copy, frames sampled for an animated GIF, and recorded
// sound written as AAC. Every operation blocks the calling thread; none needs the main thread. Failures
// answer false with the reason for people; a missing module answers the loader's sentence.
namespace VideoEditor {

// Told the share of the work done (0 to 1) from time to time; answering false cancels the work.
using Progress = std::function<bool(double fraction)>;

enum class Outcome : uint8_t { Written, Failed, Cancelled };

struct VideoInfo {
    // The first video stream's coded size, before the display rotation.
    int width { 0 };
    int height { 0 };
    // Clockwise degrees the picture is turned for display: 0, 90, 180 or 270.
    int rotation { 0 };
    double duration { 0 };
    double framesPerSecond { 0 };
    bool hasAudio { false };
};

// Whether the video module can be loaded (the reason when not).
bool isAvailable(String* reason = nullptr);

bool probe(const String& path, VideoInfo&, String* error = nullptr);

// The packets of every stream from the key frame at or before `start` up to `end` seconds, copied into
// a new file whose container follows its extension (QuickTime for ".mov"). Fails for a range that is
// empty or starts past the video's end; an end past it is the video's end.
Outcome trim(const String& input, const String& output, double start, double end, const Progress& = {}, String* error = nullptr);

// The largest centred square of the picture (s × s, s the shorter side), turned upright by the video's
// display rotation, re-encoded as H.264 for the whole duration; the sound streams are copied.
Outcome square(const String& input, const String& output, const Progress& = {}, String* error = nullptr);

// Frames sampled at `framesPerSecond` over the whole video, upright, scaled down to fit `maxSide`
// pixels (0 keeps the size), each handed to `frame` in order with its index; `frame` answering false
// stops the sampling without failing.
bool sampleFrames(const String& input, double framesPerSecond, int maxSide, const std::function<bool(RefPtr<Image>, size_t)>& frame,
    const Progress& = {}, String* error = nullptr);

// The first sound stream of a file (a song: MP3, AAC, FLAC, Ogg...) decoded whole into 16-bit interleaved
// samples at the given rate and channel count.
bool decodeAudio(const String& path, int sampleRate, int channels, std::vector<int16_t>& samples, String* error = nullptr);

// 16-bit native-endian samples, interleaved, written as MPEG-4 AAC (".m4a") at the given rate and
// channel count.
bool writeAAC(const String& output, std::span<const int16_t> samples, int sampleRate, int channels, int bitRate, String* error = nullptr);

} // namespace VideoEditor

} // namespace Orvex
