#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <memory>

namespace Orvex {

class Bitmap;
class Data;
struct GifModule;

// An animated GIF written a frame at a time, so that a long animation never holds more than the frame
// being added: each frame is reduced to its own palette and coded as it comes, at the top left of the
// animation, whose size is that of its largest frame. Through the GIF module.
class GifAnimationWriter final {
public:
    // Null with the reason when the GIF module is missing or the writer cannot start. A loop count of
    // 0 repeats for ever.
    static std::unique_ptr<GifAnimationWriter> create(int loopCount, String* error = nullptr);
    // Takes over an animation the module began; `create` makes one.
    GifAnimationWriter(const GifModule&, void* animation);
    ~GifAnimationWriter();
    GifAnimationWriter(const GifAnimationWriter&) = delete;
    GifAnimationWriter& operator=(const GifAnimationWriter&) = delete;

    // The delay is the seconds the frame shows.
    bool addFrame(const Bitmap&, double delay, String* error = nullptr);
    size_t frameCount() const { return m_frameCount; }
    // The file's bytes; null with the reason when no frame was added or the file cannot be closed.
    // The writer takes no frames afterwards.
    RefPtr<Data> finish(String* error = nullptr);

private:
    const GifModule& m_module;
    void* m_animation { nullptr };
    size_t m_frameCount { 0 };
};

} // namespace Orvex
