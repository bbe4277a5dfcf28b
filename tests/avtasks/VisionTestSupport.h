#pragma once

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "image/TextLayout.h"
#include "recognition/Camera.h"
#include "recognition/ImageClassifier.h"
#include "text/TextAttributes.h"
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace OrvexTest {

// Black text on white paper, one layout a line, at scale 1.
inline Orvex::RefPtr<Orvex::Image> renderedTextImage(
    const std::vector<std::pair<Orvex::String, Orvex::Point>>& pieces, Orvex::Size size, double pointSize = 32)
{
    Orvex::GraphicsContext context(size, 1, true);
    context.setFillColor(*Orvex::Color::create(1, 1, 1));
    context.fillRect({ { 0, 0 }, size });
    for (const auto& [text, origin] : pieces) {
        Orvex::TextLayout layout(text, Orvex::Font::named("DejaVu Sans", pointSize), Orvex::Color::create(0, 0, 0));
        context.drawText(layout, origin);
    }
    return context.makeImage();
}

// A camera whose devices show the frames the test sets, one each; one device, present and authorized
// unless told otherwise.
class StillFrameCamera final : public Orvex::Camera {
public:
    class Device final : public Orvex::CameraDevice {
    public:
        Device(StillFrameCamera& camera, size_t index)
            : m_camera(camera)
            , m_index(index)
        {
        }
        Orvex::RefPtr<Orvex::Image> captureFrame(Orvex::String* error) override
        {
            auto frame = m_camera.frame(m_index);
            if (!frame && error)
                *error = "no frame";
            return frame;
        }
        bool hasTorch() const override { return true; }
        bool torchOn() const override { return m_camera.torch; }
        bool setTorchOn(bool on) override
        {
            m_camera.torch = on;
            return true;
        }

    private:
        StillFrameCamera& m_camera;
        size_t m_index;
    };

    bool isPresent() override { return present; }
    Authorization authorizationStatus() override { return present ? status : Authorization::notDetermined; }
    Orvex::RefPtr<Orvex::CameraDevice> openDevice(Orvex::String* error) override { return openDeviceAt(0, error); }
    size_t deviceCount() override { return present ? devices : 0; }
    Orvex::RefPtr<Orvex::CameraDevice> openDeviceAt(size_t index, Orvex::String* error) override
    {
        if (!present || index >= devices || !openError.isEmpty()) {
            if (error)
                *error = openError.isEmpty() ? Orvex::String("no camera") : openError;
            return nullptr;
        }
        ++opened;
        lastOpened = int(index);
        return Orvex::make<Device>(*this, index);
    }

    void setFrame(Orvex::RefPtr<Orvex::Image> image, size_t device = 0)
    {
        std::lock_guard lock(m_lock);
        m_frames[std::min<size_t>(device, 1)] = std::move(image);
    }
    Orvex::RefPtr<Orvex::Image> frame(size_t device = 0)
    {
        std::lock_guard lock(m_lock);
        return m_frames[std::min<size_t>(device, 1)];
    }

    bool present { true };
    size_t devices { 1 };
    // When set, opening fails with it.
    Orvex::String openError;
    Authorization status { Authorization::authorized };
    std::atomic<bool> torch { false };
    std::atomic<int> opened { 0 };
    std::atomic<int> lastOpened { -1 };

private:
    std::mutex m_lock;
    Orvex::RefPtr<Orvex::Image> m_frames[2];
};

// Installs the camera for the scope, then puts the system's back.
struct ScopedCamera {
    explicit ScopedCamera(Orvex::RefPtr<Orvex::Camera> camera) { Orvex::Camera::install(std::move(camera)); }
    ~ScopedCamera() { Orvex::Camera::install(nullptr); }
};

// A classifier that answers the observations the test gives, one list per image in turn (the last
// again once they run out), or fails with the error from the given call on when one is set.
class ScriptedClassifier final : public Orvex::ImageClassifier {
public:
    bool classify(const Orvex::Image&, std::vector<Observation>& observations, Orvex::String* error) override
    {
        std::lock_guard lock(m_lock);
        size_t call = calls++;
        size_t index = std::min(call, answers.empty() ? 0 : answers.size() - 1);
        if (!failure.isEmpty() && call >= failFromCall) {
            if (error)
                *error = failure;
            return false;
        }
        observations = answers.empty() ? std::vector<Observation> {} : answers[index];
        return true;
    }

    std::vector<std::vector<Observation>> answers;
    // From this call on (counting from 0), when a failure is set.
    size_t failFromCall { 0 };
    Orvex::String failure;
    size_t calls { 0 };

private:
    std::mutex m_lock;
};

struct ScopedClassifier {
    explicit ScopedClassifier(Orvex::RefPtr<Orvex::ImageClassifier> classifier) { Orvex::ImageClassifier::install(std::move(classifier)); }
    ~ScopedClassifier() { Orvex::ImageClassifier::install(nullptr); }
};

} // namespace OrvexTest
