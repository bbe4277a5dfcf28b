#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

namespace Orvex {

class Bitmap;
class Data;
struct GifAnimation;
struct GifModule;

// An animated GIF written a frame at a time through the GIF module: each frame is encoded as it is
// added, so that only the compressed bytes are kept, never every frame. By default the first frame sets
// the size and later frames must have it; with `FrameSizes::Any` each frame keeps its own size at the
// top left and the animation takes the size of the largest.
class GifAnimationWriter final {
public:
    enum class FrameSizes { First, Any };
    explicit GifAnimationWriter(int loopCount, FrameSizes = FrameSizes::First);
    ~GifAnimationWriter();
    GifAnimationWriter(const GifAnimationWriter&) = delete;
    GifAnimationWriter& operator=(const GifAnimationWriter&) = delete;

    bool addFrame(const Bitmap&, double delay, String* error = nullptr);
    size_t frameCount() const { return m_frameCount; }
    // The GIF's bytes; null when no frame was added or encoding failed. The writer takes no more frames.
    RefPtr<Data> finish(String* error = nullptr);

private:
    const GifModule* m_module { nullptr };
    GifAnimation* m_animation { nullptr };
    int m_loopCount { 0 };
    FrameSizes m_frameSizes { FrameSizes::First };
    size_t m_frameCount { 0 };
    bool m_finished { false };
};

} // namespace Orvex
