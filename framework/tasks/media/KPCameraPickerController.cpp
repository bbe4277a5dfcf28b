/*
 * Runs a one-shot camera screen that ends in a single answer to its delegate: a picture with
 * metadata, or a cancellation. loadView builds the viewfinder, each appearance starts the camera
 * and each disappearance stops it. The shutter and Cancel both lead to finish, where m_finished
 * lets only the first one through. The delegate is called from the callback given to
 * KPViewerScreens::close. m_viewfinder is null until loadView has run, so methods that may be
 * called earlier check it.
 */
#include "tasks/media/KPCameraPickerController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/WeakPtr.h"
#include "services/KPScreenCalls.h"
#include "tasks/media/KPCameraViewfinder.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationItem.h"
#include "viewers/KPViewerScreens.h"
#include <ctime>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCameraPickerController)

namespace {

// What a camera writes of its own picture: its size, upright, and when it was taken (local time, as
// cameras write it).
RefPtr<Dictionary> captureMetadata(const Image& picture)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // The Exif form has colons in the date too; with a four-digit year it takes 19 characters and
    // a terminator, well within the buffer.
    char taken[32];
    std::strftime(taken, sizeof(taken), "%Y:%m:%d %H:%M:%S", &local);
    int32_t width = picture.pixelWidth();
    int32_t height = picture.pixelHeight();
    // Orientation 1 is Exif for upright, so width and height go in unswapped, the same pair at the
    // top level and under "{Exif}".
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

KPCameraPickerController::~KPCameraPickerController() = default;

void KPCameraPickerController::loadView()
{
    // The controller owns the view and the viewfinder that keep these closures, so a strong
    // reference in them would be a cycle. The layout closure does not check m_viewfinder, which
    // must be set before the first layout pass.
    WeakPtr<KPCameraPickerController> weak { RefPtr<KPCameraPickerController>(this) };
    auto screen = make<KPControllerRootView>([weak] {
        if (auto self = weak.strongRef())
            self->m_viewfinder->layout(self->view()->bounds());
    });
    screen->setBackgroundColor(Color::create(0, 0, 0));
    screen->setClipsToBounds(true);
    m_viewfinder = std::make_unique<KPCameraViewfinder>(*screen, [weak] {
        if (auto self = weak.strongRef())
            self->takePicture();
    });
    setView(screen);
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
    if (m_viewfinder)
        m_viewfinder->stop();
}

void KPCameraPickerController::startCamera()
{
    // The screen appears before anything asked for its view.
    view();
    // A finished screen must not turn the camera on again if it appears once more while closing.
    if (m_finished)
        return;
    WeakPtr<KPCameraPickerController> weak { RefPtr<KPCameraPickerController>(this) };
    // The result can be ignored: on failure the viewfinder shows the reason and the shutter stays
    // disabled. The m_finished test keeps a late picture from enabling the shutter after finish.
    m_viewfinder->start(m_facing, [weak] {
        if (auto self = weak.strongRef(); self && !self->m_finished)
            self->m_viewfinder->shutterButton()->setEnabled(true);
    });
}

String KPCameraPickerController::cameraError() const
{
    return m_viewfinder ? m_viewfinder->cameraError() : String();
}

RefPtr<Button> KPCameraPickerController::shutterButton() const
{
    return m_viewfinder ? m_viewfinder->shutterButton() : nullptr;
}

bool KPCameraPickerController::canTakePicture() const
{
    return !m_finished && m_viewfinder && m_viewfinder->shownPicture();
}

void KPCameraPickerController::takePicture()
{
    // Without this check a call before the first picture would hand null to finish, which takes
    // null for a cancel.
    if (canTakePicture())
        finish(m_viewfinder->shownPicture());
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
    if (m_viewfinder)
        m_viewfinder->stop();
    RefPtr<Dictionary> metadata = picture ? captureMetadata(*picture) : nullptr;
    // The strong reference keeps the controller alive until the callback has run, whoever else
    // lets go of it.
    KPViewerScreens::close(*this, [self = RefPtr(this), picture, metadata] {
        if (auto* delegate = self->m_delegate.get()) {
            if (picture)
                delegate->cameraPickerFinished(*self, picture, metadata);
            else
                delegate->cameraPickerCancelled(*self);
        }
        // Let go only after the answer, so the finished screen no longer refers to its delegate.
        self->m_delegate.set(nullptr);
    });
}
