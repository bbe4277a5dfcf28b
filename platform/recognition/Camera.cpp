/*
 * Finds cameras by listing the video nodes under /dev and opens them through the vision module.
 * The list is built afresh for each question, so a camera plugged in or removed shows at the next
 * call, and an index may then mean another device. Whether access is authorized comes from the
 * file permissions of the first node. An installed Camera can replace the system one, and the base
 * class supplies defaults for one that has a single device.
 */
#include "recognition/Camera.h"

#include "core/InstalledInstance.h"
#include "recognition/VisionModule.h"
#include <algorithm>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {

namespace {

// Whether the node gives pictures: a camera also lists nodes of its own metadata, which give none. A
// node that cannot be asked (no permission) counts, so that the refusal is what the person hears of.
bool capturesVideo(const std::string& path)
{
    int descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    v4l2_capability capability {};
    bool asked = ::ioctl(descriptor, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(descriptor);
    if (!asked)
        return true;
    // The plain capabilities describe the whole physical device, so a metadata node would also
    // seem to capture video; device_caps, when the driver fills it in, describes this node alone.
    uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    return caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
}

// The video capture devices the kernel lists, in name order.
std::vector<std::string> videoDevicePaths()
{
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code, a /dev that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        std::string name = entry.path().filename().string();
        struct stat info;
        if (name.starts_with("video") && ::stat(entry.path().c_str(), &info) == 0 && S_ISCHR(info.st_mode) && capturesVideo(entry.path().string()))
            paths.push_back(entry.path().string());
    }
    // Directory order is unspecified, and the indexes used for opening depend on this sort. It
    // compares text, so video10 comes before video2.
    std::sort(paths.begin(), paths.end());
    return paths;
}

class SystemCamera final : public Camera {
public:
    bool isPresent() override { return !videoDevicePaths().empty(); }

    Authorization authorizationStatus() override
    {
        auto paths = videoDevicePaths();
        // Without a camera there is nothing to refuse, yet requestAccess still answers false,
        // since it accepts authorized alone.
        if (paths.empty())
            return Authorization::notDetermined;
        // Tests the first path because openDevice opens that one; both reading and writing must be
        // allowed.
        return ::access(paths.front().c_str(), R_OK | W_OK) == 0 ? Authorization::authorized : Authorization::denied;
    }

    RefPtr<CameraDevice> openDevice(String* error) override { return openDeviceAt(0, error); }

    size_t deviceCount() override { return videoDevicePaths().size(); }

    RefPtr<CameraDevice> openDeviceAt(size_t index, String* error) override
    {
        auto paths = videoDevicePaths();
        if (index >= paths.size()) {
            if (error)
                *error = "This device does not have a camera.";
            return nullptr;
        }
        const VisionModule* module = loadModule<VisionModule>(error);
        if (!module)
            return nullptr;
        return module->openCamera(String(paths[index]), error);
    }
};

constinit InstalledInstance<Camera, SystemCamera> s_camera;

} // namespace

void Camera::requestAccess(std::function<void(bool granted)> completion)
{
    completion(authorizationStatus() == Authorization::authorized);
}

RefPtr<CameraDevice> Camera::openDeviceAt(size_t index, String* error)
{
    // For a camera that overrides openDevice alone: index 0 is its one device and higher indexes
    // fail.
    if (index == 0)
        return openDevice(error);
    if (error)
        *error = "This device does not have a camera.";
    return nullptr;
}

RefPtr<CameraDevice> Camera::openFacingDevice(Facing facing, String* error)
{
    // Front with two devices gives index 1; front with one device, or rear, gives index 0.
    return openDeviceAt(facing == Facing::front && deviceCount() > 1 ? 1 : 0, error);
}

RefPtr<Camera> Camera::current()
{
    return s_camera.get();
}

void Camera::install(RefPtr<Camera> camera)
{
    s_camera.install(std::move(camera));
}

} // namespace Orvex
