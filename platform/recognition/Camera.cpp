#include "recognition/Camera.h"

#include "core/InstalledInstance.h"
#include "recognition/VisionModule.h"
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {

namespace {

// The video capture devices the kernel lists, in name order.
std::vector<std::string> videoDevicePaths()
{
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        std::string name = entry.path().filename().string();
        struct stat info;
        if (name.starts_with("video") && ::stat(entry.path().c_str(), &info) == 0 && S_ISCHR(info.st_mode))
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class SystemCamera final : public Camera {
public:
    bool isPresent() override { return !videoDevicePaths().empty(); }

    Authorization authorizationStatus() override
    {
        auto paths = videoDevicePaths();
        if (paths.empty())
            return Authorization::notDetermined;
        return ::access(paths.front().c_str(), R_OK | W_OK) == 0 ? Authorization::authorized : Authorization::denied;
    }

    RefPtr<CameraDevice> openDevice(String* error) override
    {
        auto paths = videoDevicePaths();
        if (paths.empty()) {
            if (error)
                *error = "This device does not have a camera.";
            return nullptr;
        }
        const VisionModule* module = loadModule<VisionModule>(error);
        if (!module)
            return nullptr;
        return module->openCamera(String(paths.front()), error);
    }
};

constinit InstalledInstance<Camera, SystemCamera> s_camera;

} // namespace

void Camera::requestAccess(std::function<void(bool granted)> completion)
{
    completion(authorizationStatus() == Authorization::authorized);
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
