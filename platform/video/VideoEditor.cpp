/*
 * Passes each video operation on to the function of the same name in the video module, which does
 * the actual work. Each call asks the loader for the module first, and without one it fails with
 * the reason the loader gave.
 */
#include "video/VideoEditor.h"

#include "image/Image.h"
#include "video/VideoModule.h"

namespace Orvex::VideoEditor {

namespace {

// Null when the module cannot be loaded; the loader is given `error` to say why.
const VideoModule* videoModule(String* error)
{
    return loadModule<VideoModule>(error);
}

} // namespace

bool isAvailable(String* reason)
{
    return videoModule(reason) != nullptr;
}

bool probe(const String& path, VideoInfo& info, String* error)
{
    const VideoModule* module = videoModule(error);
    // Without a module the right side is not evaluated, so `info` stays untouched and `error`
    // keeps the loader's reason.
    return module && module->probe(path, info, error);
}

Outcome trim(const String& input, const String& output, double start, double end, const Progress& progress, String* error)
{
    const VideoModule* module = videoModule(error);
    // A missing module counts as Failed, not Cancelled, so callers can tell it from work that
    // `progress` stopped.
    return module ? module->trim(input, output, start, end, progress, error) : Outcome::Failed;
}

Outcome square(const String& input, const String& output, const Progress& progress, String* error)
{
    const VideoModule* module = videoModule(error);
    return module ? module->square(input, output, progress, error) : Outcome::Failed;
}

bool sampleFrames(const String& input, double framesPerSecond, int maxSide, const std::function<bool(RefPtr<Image>, size_t)>& frame,
    const Progress& progress, String* error)
{
    const VideoModule* module = videoModule(error);
    // `frame` is not called at all when there is no module.
    return module && module->sampleFrames(input, framesPerSecond, maxSide, frame, progress, error);
}

bool decodeAudio(const String& path, int sampleRate, int channels, std::vector<int16_t>& samples, String* error)
{
    const VideoModule* module = videoModule(error);
    return module && module->decodeAudio(path, sampleRate, channels, samples, error);
}

bool writeAAC(const String& output, std::span<const int16_t> samples, int sampleRate, int channels, int bitRate, String* error)
{
    const VideoModule* module = videoModule(error);
    return module && module->writeAAC(output, samples, sampleRate, channels, bitRate, error);
}

} // namespace Orvex::VideoEditor
