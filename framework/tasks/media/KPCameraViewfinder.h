#pragma once

#include "recognition/Camera.h"
#include "runtime/Color.h"
#include <functional>

namespace Orvex {
class Button;
class CameraPreview;
class Image;
class Label;
class View;
} // namespace Orvex

// What the camera screens share: a camera's live picture filling the screen, the reason in its place
// when the camera cannot be opened, and a round shutter at the bottom, enabled once a picture shows.
// The screen owns it and lays it out. Main thread only.
class KPCameraViewfinder final {
public:
    static constexpr double shutterSize = 64;

    // Adds its views to the screen; a tap on the shutter calls `shutterTapped`.
    KPCameraViewfinder(Orvex::View& screen, std::function<void()> shutterTapped);
    ~KPCameraViewfinder();
    KPCameraViewfinder(const KPCameraViewfinder&) = delete;
    KPCameraViewfinder& operator=(const KPCameraViewfinder&) = delete;

    // Opens the camera of that facing and shows its picture, calling `pictureShown` after each one;
    // nothing when it runs already. False, with the reason shown, when it cannot be opened.
    bool start(Orvex::Camera::Facing, std::function<void()> pictureShown);
    // Idempotent.
    void stop();
    // The picture on screen; null before the first.
    Orvex::RefPtr<Orvex::Image> shownPicture() const;
    // Why the camera shows nothing; empty while it works.
    const Orvex::String& cameraError() const { return m_cameraError; }
    const Orvex::RefPtr<Orvex::Button>& shutterButton() const { return m_shutterButton; }
    // Lays its views out over the bounds; answers the shutter's frame.
    Orvex::Rect layout(Orvex::Rect bounds);

private:
    Orvex::RefPtr<Orvex::View> m_previewView;
    Orvex::RefPtr<Orvex::Label> m_messageLabel;
    Orvex::RefPtr<Orvex::Button> m_shutterButton;
    Orvex::RefPtr<Orvex::CameraPreview> m_preview;
    Orvex::String m_cameraError;
};
