#include "tasks/media/KPDocumentCameraController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "recognition/Camera.h"
#include "recognition/CameraPreview.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "runtime/WeakPtr.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "viewers/KPViewerScreens.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDocumentCameraController)

namespace {

constexpr double documentShutterSize = 64;
constexpr double lastPageSize = 56;

} // namespace

RefPtr<KPDocumentCameraController> KPDocumentCameraController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPDocumentCameraController>();
}

KPDocumentCameraController::KPDocumentCameraController() = default;

KPDocumentCameraController::~KPDocumentCameraController()
{
    stopCamera();
}

void KPDocumentCameraController::loadView()
{
    WeakPtr<KPDocumentCameraController> weak { RefPtr<KPDocumentCameraController>(this) };
    auto screen = make<KPControllerRootView>([weak] {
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

    m_pageCountLabel = make<Label>();
    m_pageCountLabel->setAccessibilityIdentifier("pageCount");
    m_pageCountLabel->setTextColor(Color::create(1, 1, 1));
    m_pageCountLabel->setTextAlignment(TextAlignment::Center);
    screen->addSubview(m_pageCountLabel);

    m_lastPageView = make<ImageView>();
    m_lastPageView->setAccessibilityIdentifier("lastPage");
    m_lastPageView->setContentMode(ContentMode::ScaleAspectFit);
    m_lastPageView->setHidden(true);
    screen->addSubview(m_lastPageView);

    m_shutterButton = make<Button>();
    m_shutterButton->setAccessibilityIdentifier("shutter");
    m_shutterButton->setAccessibilityLabel("Take Picture");
    m_shutterButton->setBackgroundColor(Color::create(1, 1, 1));
    m_shutterButton->setCornerRadius(documentShutterSize / 2);
    // The ring keeps the button seen over a bright page.
    m_shutterButton->setBorderWidth(4);
    m_shutterButton->setBorderColor(Color::create(0, 0, 0, 0.4));
    m_shutterButton->setClipsToBounds(true);
    m_shutterButton->setEnabled(false);
    m_shutterButton->addTarget([weak](Control&) {
        if (auto self = weak.strongRef())
            self->takePicture();
    }, ControlEvent::TouchUpInside);
    screen->addSubview(m_shutterButton);
    setView(screen);
    m_preview = CameraPreview::create(m_previewView);
    updateControls();
}

void KPDocumentCameraController::layoutParts()
{
    Rect bounds = view()->bounds();
    m_previewView->setFrame(bounds);
    for (const auto& shown : m_previewView->subviews())
        shown->setFrame(m_previewView->bounds());
    m_messageLabel->setFrame({ { 20, 0 }, { std::max(0.0, bounds.size.width - 40), bounds.size.height } });
    double bottom = bounds.size.height - documentShutterSize - 24;
    m_shutterButton->setFrame({ { (bounds.size.width - documentShutterSize) / 2, bottom }, { documentShutterSize, documentShutterSize } });
    m_lastPageView->setFrame({ { 20, bottom + (documentShutterSize - lastPageSize) / 2 }, { lastPageSize, lastPageSize } });
    m_pageCountLabel->setFrame({ { 0, bottom - 28 }, { bounds.size.width, 20 } });
}

void KPDocumentCameraController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto cancelItem = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPDocumentCameraController::cancel));
    cancelItem->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancelItem);
    m_saveButton = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPDocumentCameraController::save));
    m_saveButton->setAccessibilityIdentifier("save");
    navigationItem().setRightBarButtonItem(m_saveButton);
    updateControls();
    startCamera();
}

void KPDocumentCameraController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    stopCamera();
}

void KPDocumentCameraController::startCamera()
{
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
        device = camera->openFacingDevice(Camera::Facing::rear, &m_cameraError);
    if (!device) {
        if (m_cameraError.isEmpty())
            m_cameraError = "The camera cannot be opened.";
        m_messageLabel->setText(m_cameraError);
        m_messageLabel->setHidden(false);
        return;
    }
    m_messageLabel->setHidden(true);
    WeakPtr<KPDocumentCameraController> weak { RefPtr<KPDocumentCameraController>(this) };
    m_preview->start(std::move(device), [weak](const Image&) -> std::function<void(const Rect&)> {
        return [weak](const Rect&) {
            if (auto self = weak.strongRef())
                self->updateControls();
        };
    });
}

void KPDocumentCameraController::stopCamera()
{
    if (m_preview)
        m_preview->stop();
}

bool KPDocumentCameraController::canTakePicture() const
{
    return !m_finished && m_preview && m_preview->shownFrame();
}

RefPtr<Image> KPDocumentCameraController::shownPicture() const
{
    return m_preview ? m_preview->shownFrame() : nullptr;
}

void KPDocumentCameraController::updateControls()
{
    if (m_shutterButton)
        m_shutterButton->setEnabled(canTakePicture());
    if (m_saveButton)
        m_saveButton->setEnabled(!m_finished && !m_pages.empty());
    if (m_pageCountLabel) {
        size_t count = m_pages.size();
        m_pageCountLabel->setText(count ? format(count == 1 ? "%d page" : "%d pages", { Value(int64_t(count)) }) : String("Place the page in view"));
    }
    if (m_lastPageView) {
        m_lastPageView->setImage(m_pages.empty() ? nullptr : m_pages.back());
        m_lastPageView->setHidden(m_pages.empty());
    }
}

void KPDocumentCameraController::takePicture()
{
    if (!canTakePicture())
        return;
    m_pages.push_back(m_preview->shownFrame());
    updateControls();
}

void KPDocumentCameraController::save()
{
    if (m_pages.empty())
        return;
    DocumentCamera::Outcome outcome;
    outcome.kind = DocumentCamera::Outcome::Kind::finished;
    outcome.pages = m_pages;
    finish(std::move(outcome));
}

void KPDocumentCameraController::cancel()
{
    DocumentCamera::Outcome outcome;
    outcome.kind = DocumentCamera::Outcome::Kind::cancelled;
    finish(std::move(outcome));
}

void KPDocumentCameraController::finish(DocumentCamera::Outcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    stopCamera();
    updateControls();
    KPViewerScreens::close(*this, [self = RefPtr(this), outcome = std::move(outcome)]() mutable {
        auto completion = std::move(self->m_completion);
        if (completion)
            completion(std::move(outcome));
    });
}
