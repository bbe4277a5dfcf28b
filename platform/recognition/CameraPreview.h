#pragma once

#include "core/RefCounted.h"
#include "core/RefPtr.h"
#include "runtime/Color.h"
#include <functional>
#include <memory>

namespace Orvex {

class CameraDevice;
class Image;
class View;

// A camera's live picture: reads an opened device on a thread of its own, a few frames a second, and
// shows each frame in a view added to the preview view, filling it. Main thread, except where told.
class CameraPreview final : public RefCounted<CameraPreview> {
public:
    // Called on the reading thread with each frame; what it answers runs on the main thread right after
    // that frame is shown, with the frame's place in the preview view's coordinates.
    using FrameReader = std::function<std::function<void(const Rect& placed)>(const Image& frame)>;

    static RefPtr<CameraPreview> create(RefPtr<View> previewView);
    ~CameraPreview();

    // Starts reading the device; nothing happens when already running.
    void start(RefPtr<CameraDevice>, FrameReader = {});
    // Stops reading and lets the device go (its torch off); nothing the reader answered runs after it.
    // Idempotent.
    void stop();
    bool isRunning() const;
    RefPtr<CameraDevice> device() const;
    // The frame shown last; null before the first.
    RefPtr<Image> shownFrame() const;

    struct State;

private:
    explicit CameraPreview(RefPtr<View> previewView);
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);

    std::shared_ptr<State> m_state;
};

} // namespace Orvex
