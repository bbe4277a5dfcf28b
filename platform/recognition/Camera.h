#pragma once

#include "core/RefCounted.h"
#include "core/RefPtr.h"
#include "runtime/String.h"
#include <functional>

namespace Orvex {

class Image;

// One opened camera: frames on demand, and its torch where it has one. Any thread.
class CameraDevice : public RefCounted<CameraDevice> {
public:
    virtual ~CameraDevice() = default;
    // The next frame, waiting for it a bounded time; null with the reason when none came.
    virtual RefPtr<Image> captureFrame(String* error) = 0;
    virtual bool hasTorch() const { return false; }
    virtual bool torchOn() const { return false; }
    // Turns the torch on or off; false when the device has none or refused.
    virtual bool setTorchOn(bool) { return false; }
};

// The machine's cameras (V4L2 devices, read through OpenCV in the vision module). The process's camera
// is the system's unless a program or test installs another. Any thread.
class Camera : public RefCounted<Camera> {
public:
    enum class Authorization { notDetermined, restricted, denied, authorized };

    virtual ~Camera() = default;
    virtual bool isPresent() = 0;
    // Whether this process may open the camera: denied when the device refuses it (permissions).
    virtual Authorization authorizationStatus() = 0;
    // The answer comes on any thread; granted exactly when authorized.
    virtual void requestAccess(std::function<void(bool granted)> completion);
    // The first camera, opened; null with the reason.
    virtual RefPtr<CameraDevice> openDevice(String* error) = 0;

    static RefPtr<Camera> current();
    // Null goes back to the system's cameras.
    static void install(RefPtr<Camera>);
};

} // namespace Orvex
