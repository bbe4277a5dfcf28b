/*
 * Puts a live preview, a message label and a shutter into a screen's view and drives one
 * CameraPreview. The constructor builds them all once; start then either runs the preview or shows
 * why it cannot, and stop halts it and disables the shutter. Enabling the shutter is left to the
 * owner, usually from pictureShown, and the owner must call layout whenever its bounds change.
 */
#include "tasks/media/KPCameraViewfinder.h"

#include "image/Image.h"
#include "recognition/CameraPreview.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/View.h"

using namespace Orvex;

KPCameraViewfinder::KPCameraViewfinder(View& screen, std::function<void()> shutterTapped)
{
    m_previewView = make<View>();
    m_previewView->setAccessibilityIdentifier("cameraPreview");
    screen.addSubview(m_previewView);

    m_messageLabel = make<Label>();
    m_messageLabel->setTextColor(Color::create(1, 1, 1));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    // Zero lets the message wrap over as many lines as it needs.
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setHidden(true);
    screen.addSubview(m_messageLabel);

    m_shutterButton = make<Button>();
    m_shutterButton->setAccessibilityIdentifier("shutter");
    m_shutterButton->setAccessibilityLabel("Take Picture");
    m_shutterButton->setBackgroundColor(Color::create(1, 1, 1));
    // Half the side, 32 of 64, makes the square a circle.
    m_shutterButton->setCornerRadius(shutterSize / 2);
    // The ring keeps the button seen over a bright picture.
    m_shutterButton->setBorderWidth(4);
    m_shutterButton->setBorderColor(Color::create(0, 0, 0, 0.4));
    m_shutterButton->setClipsToBounds(true);
    m_shutterButton->setEnabled(false);
    // Calling an empty std::function would throw, hence the test.
    m_shutterButton->addTarget([tapped = std::move(shutterTapped)](Control&) {
        if (tapped)
            tapped();
    }, ControlEvent::TouchUpInside);
    screen.addSubview(m_shutterButton);
    m_preview = CameraPreview::create(m_previewView);
}

KPCameraViewfinder::~KPCameraViewfinder()
{
    stop();
}

Rect KPCameraViewfinder::layout(Rect bounds)
{
    m_previewView->setFrame(bounds);
    for (const auto& shown : m_previewView->subviews())
        shown->setFrame(m_previewView->bounds());
    // Leaves 20 on each side; the clamp keeps the width from going negative on bounds narrower
    // than 40.
    m_messageLabel->setFrame({ { 20, 0 }, { std::max(0.0, bounds.size.width - 40), bounds.size.height } });
    // On 390 by 844 bounds the shutter lands at x (390 - 64) / 2 = 163 and y 844 - 64 - 24 = 756.
    Rect shutter { { (bounds.size.width - shutterSize) / 2, bounds.size.height - shutterSize - 24 }, { shutterSize, shutterSize } };
    m_shutterButton->setFrame(shutter);
    return shutter;
}

bool KPCameraViewfinder::start(Camera::Facing facing, std::function<void()> pictureShown)
{
    // A running preview keeps its facing and callback, and the ones passed now are dropped; call
    // stop first to change them.
    if (m_preview->isRunning())
        return true;
    m_cameraError = String();
    RefPtr<Camera> camera = Camera::current();
    auto status = camera->authorizationStatus();
    RefPtr<CameraDevice> device;
    if (status == Camera::Authorization::denied || status == Camera::Authorization::restricted)
        m_cameraError = "This app does not have permission to use the camera.";
    else
        device = camera->openFacingDevice(facing, &m_cameraError);
    if (!device) {
        // Covers a failed opening that gave no reason, so the label is not left blank.
        if (m_cameraError.isEmpty())
            m_cameraError = "The camera cannot be opened.";
        m_messageLabel->setText(m_cameraError);
        m_messageLabel->setHidden(false);
        return false;
    }
    m_messageLabel->setHidden(true);
    // The preview takes a function that returns another; pictureShown runs from the returned one,
    // not when the image is first handed over.
    m_preview->start(std::move(device), [shown = std::move(pictureShown)](const Image&) -> std::function<void(const Rect&)> {
        return [shown](const Rect&) {
            if (shown)
                shown();
        };
    });
    return true;
}

void KPCameraViewfinder::stop()
{
    m_preview->stop();
    // A later start does not undo this; the shutter waits for the owner to enable it again.
    m_shutterButton->setEnabled(false);
}

RefPtr<Image> KPCameraViewfinder::shownPicture() const
{
    return m_preview->shownFrame();
}
