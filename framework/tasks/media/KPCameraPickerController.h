#pragma once

#include "recognition/Camera.h"
#include "ui/ViewController.h"
#include "viewers/KPStrongDelegate.h"

namespace Orvex {
class Button;
class CameraPreview;
class Dictionary;
class Image;
class Label;
class View;
} // namespace Orvex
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
    const Orvex::String& cameraError() const { return m_cameraError; }
    bool canTakePicture() const;
    // The picture on screen, answered after the screen closes.
    void takePicture();
    void doCancel();

    const Orvex::RefPtr<Orvex::Button>& shutterButton() const { return m_shutterButton; }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void startCamera();
    void stopCamera();
    void layoutParts();
    void finish(Orvex::RefPtr<Orvex::Image>);

    Orvex::Camera::Facing m_facing { Orvex::Camera::Facing::rear };
    KPStrongDelegate<KPCameraPickerControllerDelegate> m_delegate;
    Orvex::RefPtr<Orvex::View> m_previewView;
    Orvex::RefPtr<Orvex::Label> m_messageLabel;
    Orvex::RefPtr<Orvex::Button> m_shutterButton;
    Orvex::RefPtr<Orvex::CameraPreview> m_preview;
    Orvex::String m_cameraError;
    bool m_finished { false };
};
