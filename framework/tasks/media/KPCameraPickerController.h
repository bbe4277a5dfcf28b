#pragma once

#include "recognition/Camera.h"
#include "ui/ViewController.h"
#include "viewers/KPStrongDelegate.h"
#include <memory>

namespace Orvex {
class Button;
class Dictionary;
class Image;
} // namespace Orvex
class KPCameraViewfinder;
class KPCameraPickerController;

class KPCameraPickerControllerDelegate {
public:
    virtual ~KPCameraPickerControllerDelegate() = default;
    // After the screen has closed: the picture and its metadata (a dictionary of its own).
    virtual void cameraPickerFinished(KPCameraPickerController&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::RefPtr<Orvex::Dictionary>& metadata) = 0;
    virtual void cameraPickerCancelled(KPCameraPickerController&) = 0;
};

// The still-picture camera: one camera's live picture (CameraPreview), a shutter and Cancel. The shutter
// takes the picture on screen, so it waits for the first one; a camera that cannot be opened shows why
// in place of the picture. The camera runs while the screen is shown. Main thread only.
class KPCameraPickerController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPCameraPickerController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "cameraPickerController";
    static Orvex::RefPtr<KPCameraPickerController> newInstance();
    // Whether the process has a camera to take pictures with.
    static bool isCameraAvailable();

    KPCameraPickerController();
    ~KPCameraPickerController() override;

    Orvex::Camera::Facing facing() const { return m_facing; }
    void setFacing(Orvex::Camera::Facing facing) { m_facing = facing; }
    void setDelegate(KPCameraPickerControllerDelegate* delegate) { m_delegate.set(delegate); }

    // Why the camera shows nothing; empty while it works.
    Orvex::String cameraError() const;
    bool canTakePicture() const;
    // The picture on screen, answered after the screen closes.
    void takePicture();
    void doCancel();

    Orvex::RefPtr<Orvex::Button> shutterButton() const;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void startCamera();
    void finish(Orvex::RefPtr<Orvex::Image>);

    Orvex::Camera::Facing m_facing { Orvex::Camera::Facing::rear };
    KPStrongDelegate<KPCameraPickerControllerDelegate> m_delegate;
    std::unique_ptr<KPCameraViewfinder> m_viewfinder;
    bool m_finished { false };
};
