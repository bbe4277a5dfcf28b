#pragma once

#include "core/RefCounted.h"
#include "core/RefPtr.h"
#include "runtime/Color.h"
#include "runtime/String.h"
#include <functional>
#include <memory>
#include <vector>

namespace Orvex {

class CameraDevice;
class View;

// The camera bar-code scanner: shows the process camera's picture in a preview view and reads the codes
// in it (BarcodeReader) on the preview's reading thread (CameraPreview). Main thread, except where told.
class BarcodeScanner final : public RefCounted<BarcodeScanner> {
public:
    struct Code {
        String text;
        String type;
        // In the preview view's coordinates.
        Rect bounds;
    };
    // Called on the main thread with the codes of the latest frame read (possibly none).
    using ResultBlock = std::function<void(const std::vector<Code>&)>;

    // Asks for the camera; the answer comes on the main thread.
    static void requestCameraPermission(std::function<void(bool granted)>);
    // The camera refuses this process (denied or restricted).
    static bool scanningProhibited();
    static bool cameraIsPresent();

    // The preview shows in a view added to `previewView`, filling it.
    static RefPtr<BarcodeScanner> create(RefPtr<View> previewView);
    ~BarcodeScanner();

    // Opens the camera and starts reading; false with the reason when the camera cannot be opened.
    bool start(ResultBlock, String* error = nullptr);
    // Stops reading and lets the camera go; no result block runs after it. Idempotent.
    void stop();
    bool isRunning() const;
    // The opened camera while scanning.
    RefPtr<CameraDevice> captureDevice() const;

    struct State;

private:
    explicit BarcodeScanner(RefPtr<View> previewView);
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);

    std::shared_ptr<State> m_state;
};

} // namespace Orvex
