/*
 * Describes the table of function pointers through which `VideoEditor` reaches the separately
 * loaded video library, so that callers need no direct link to it.
 */
#pragma once

#include "modules/ModuleLoader.h"
#include "video/VideoEditor.h"

namespace Orvex {

// What the video module (FFmpeg) offers; see modules/ModuleLoader.h. Each entry is the VideoEditor
// function of the same name.
struct VideoModule {
    static constexpr ModuleLoader::Description description { "liborvex-video.so", "orvexVideoModule", 1, "Videos" };

    int version { 0 };
    // The pointers start as null and `VideoEditor` calls them without a check, so a module has to
    // fill in each one. Default arguments do not carry over to function pointers, so `progress`
    // and `error` are passed explicitly. Signatures must match on both sides.
    bool (*probe)(const String& path, VideoEditor::VideoInfo&, String* error) { nullptr };
    VideoEditor::Outcome (*trim)(const String& input, const String& output, double start, double end,
        const VideoEditor::Progress&, String* error) { nullptr };
    VideoEditor::Outcome (*square)(const String& input, const String& output, const VideoEditor::Progress&, String* error) { nullptr };
    bool (*sampleFrames)(const String& input, double framesPerSecond, int maxSide,
        const std::function<bool(RefPtr<Image>, size_t)>& frame, const VideoEditor::Progress&, String* error) { nullptr };
    bool (*decodeAudio)(const String& path, int sampleRate, int channels, std::vector<int16_t>& samples, String* error) { nullptr };
    bool (*writeAAC)(const String& output, std::span<const int16_t> samples, int sampleRate, int channels, int bitRate,
        String* error) { nullptr };
};

} // namespace Orvex
