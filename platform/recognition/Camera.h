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
    // Which way a camera looks. A desktop's devices say nothing of it: the first counts as the rear
    // camera, and the second, when there is one, as the front (the one facing the person).
    enum class Facing { rear, front };

    virtual ~Camera() = default;
    virtual bool isPresent() = 0;
    // Whether this process may open the camera: denied when the device refuses it (permissions).
    virtual Authorization authorizationStatus() = 0;
    // The answer comes on any thread; granted exactly when authorized.
    virtual void requestAccess(std::function<void(bool granted)> completion);
    // The first camera, opened; null with the reason.
    virtual RefPtr<CameraDevice> openDevice(String* error) = 0;
    // The cameras that give pictures, in device order.
    virtual size_t deviceCount() { return isPresent() ? 1 : 0; }
    // The camera at the index of `deviceCount`, opened; null with the reason.
    virtual RefPtr<CameraDevice> openDeviceAt(size_t index, String* error);
    // The camera facing that way, else the first.
    RefPtr<CameraDevice> openFacingDevice(Facing, String* error);

    static RefPtr<Camera> current();
    // Null goes back to the system's cameras.
    static void install(RefPtr<Camera>);
};

} // namespace Orvex
