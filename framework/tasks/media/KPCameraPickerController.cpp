#include "tasks/media/KPCameraPickerController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "recognition/CameraPreview.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/WeakPtr.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "viewers/KPViewerScreens.h"
#include <ctime>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCameraPickerController)

namespace {

constexpr double shutterSize = 64;

// What a camera writes of its own picture: its size, upright, and when it was taken (local time, as
// cameras write it).
RefPtr<Dictionary> captureMetadata(const Image& picture)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char taken[32];
    std::strftime(taken, sizeof(taken), "%Y:%m:%d %H:%M:%S", &local);
    int32_t width = picture.pixelWidth();
    int32_t height = picture.pixelHeight();
    return Dictionary::create({ { "PixelWidth", Value(width) }, { "PixelHeight", Value(height) }, { "Orientation", Value(int32_t(1)) },
        { "{Exif}", Dictionary::create({ { "DateTimeOriginal", String(taken) }, { "DateTimeDigitized", String(taken) },
                        { "PixelXDimension", Value(width) }, { "PixelYDimension", Value(height) } }) } });
}

} // namespace

RefPtr<KPCameraPickerController> KPCameraPickerController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPCameraPickerController>();
}

bool KPCameraPickerController::isCameraAvailable()
{
    return Camera::current()->isPresent();
}

KPCameraPickerController::KPCameraPickerController() = default;

KPCameraPickerController::~KPCameraPickerController()
{
    stopCamera();
}

void KPCameraPickerController::loadView()
{
    auto screen = make<KPControllerRootView>([weak = WeakPtr<KPCameraPickerController>(RefPtr<KPCameraPickerController>(this))] {
        if (auto self = weak.strongRef())
            self->layoutParts();
    });
    screen->setBackgroundColor(Color::create(0, 0, 0));
    screen->setClipsToBounds(true);
    m_previewView = make<View>();
    m_previewView->setAccessibilityIdentifier("cameraPreview");
    screen->addSubview(m_previewView);

    m_messageLabel = make<Label>();
    m_messageLabel->setTextColor(Color::create(1, 1, 1));
    m_messageLabel->setTextAlignment(TextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setHidden(true);
    screen->addSubview(m_messageLabel);

    m_shutterButton = make<Button>();
    m_shutterButton->setAccessibilityIdentifier("shutter");
    m_shutterButton->setAccessibilityLabel("Take Picture");
    m_shutterButton->setBackgroundColor(Color::create(1, 1, 1));
    m_shutterButton->setCornerRadius(shutterSize / 2);
    // The ring keeps the button seen over a bright picture.
    m_shutterButton->setBorderWidth(4);
    m_shutterButton->setBorderColor(Color::create(0, 0, 0, 0.4));
    m_shutterButton->setClipsToBounds(true);
    m_shutterButton->setEnabled(false);
    m_shutterButton->addTarget([weak = WeakPtr<KPCameraPickerController>(RefPtr<KPCameraPickerController>(this))](Control&) {
        if (auto self = weak.strongRef())
            self->takePicture();
    }, ControlEvent::TouchUpInside);
    screen->addSubview(m_shutterButton);
    setView(screen);
    m_preview = CameraPreview::create(m_previewView);
}

void KPCameraPickerController::layoutParts()
{
    Rect bounds = view()->bounds();
    m_previewView->setFrame(bounds);
    for (const auto& shown : m_previewView->subviews())
        shown->setFrame(m_previewView->bounds());
    m_messageLabel->setFrame({ { 20, 0 }, { std::max(0.0, bounds.size.width - 40), bounds.size.height } });
    m_shutterButton->setFrame({ { (bounds.size.width - shutterSize) / 2, bounds.size.height - shutterSize - 24 }, { shutterSize, shutterSize } });
}

void KPCameraPickerController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPCameraPickerController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancel);
    startCamera();
}

void KPCameraPickerController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    stopCamera();
}

void KPCameraPickerController::startCamera()
{
    // The screen appears before anything asked for its view.
    view();
    if (!m_preview || m_preview->isRunning() || m_finished)
        return;
    m_cameraError = String();
    RefPtr<Camera> camera = Camera::current();
    auto status = camera->authorizationStatus();
    RefPtr<CameraDevice> device;
    if (status == Camera::Authorization::denied || status == Camera::Authorization::restricted)
        m_cameraError = "This app does not have permission to use the camera.";
    else
        device = camera->openFacingDevice(m_facing, &m_cameraError);
    if (!device) {
        if (m_cameraError.isEmpty())
            m_cameraError = "The camera cannot be opened.";
        m_messageLabel->setText(m_cameraError);
        m_messageLabel->setHidden(false);
        return;
    }
    m_messageLabel->setHidden(true);
    WeakPtr<KPCameraPickerController> weak { RefPtr<KPCameraPickerController>(this) };
    m_preview->start(std::move(device), [weak](const Image&) -> std::function<void(const Rect&)> {
        return [weak](const Rect&) {
            if (auto self = weak.strongRef(); self && !self->m_finished)
                self->m_shutterButton->setEnabled(true);
        };
    });
}

void KPCameraPickerController::stopCamera()
{
    if (m_preview)
        m_preview->stop();
}

bool KPCameraPickerController::canTakePicture() const
{
    return !m_finished && m_preview && m_preview->shownFrame();
}

void KPCameraPickerController::takePicture()
{
    if (canTakePicture())
        finish(m_preview->shownFrame());
}

void KPCameraPickerController::doCancel()
{
    finish(nullptr);
}

void KPCameraPickerController::finish(RefPtr<Image> picture)
{
    if (m_finished)
        return;
    m_finished = true;
    stopCamera();
    if (m_shutterButton)
        m_shutterButton->setEnabled(false);
    RefPtr<Dictionary> metadata = picture ? captureMetadata(*picture) : nullptr;
    KPViewerScreens::close(*this, [self = RefPtr(this), picture, metadata] {
        if (auto* delegate = self->m_delegate.get()) {
            if (picture)
                delegate->cameraPickerFinished(*self, picture, metadata);
            else
                delegate->cameraPickerCancelled(*self);
        }
        self->m_delegate.set(nullptr);
    });
}
