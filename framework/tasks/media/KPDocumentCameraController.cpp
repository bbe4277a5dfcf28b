/*
 * Collects pages, one per shutter tap, and hands them over as a single DocumentCamera::Outcome.
 * Taking a picture appends to m_pages and leaves the screen open; save and cancel each build an
 * outcome for finish, which closes the screen and then calls the completion. updateControls
 * derives the buttons, the page count and the last-page view from m_pages, m_finished and the
 * picture shown, so it must run after a change to any of them.
 */
#include "tasks/media/KPDocumentCameraController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "recognition/Camera.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "runtime/WeakPtr.h"
#include "services/KPScreenCalls.h"
#include "tasks/media/KPCameraViewfinder.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "viewers/KPViewerScreens.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDocumentCameraController)

namespace {

constexpr double lastPageSize = 56;

} // namespace

RefPtr<KPDocumentCameraController> KPDocumentCameraController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPDocumentCameraController>();
}

KPDocumentCameraController::KPDocumentCameraController() = default;

KPDocumentCameraController::~KPDocumentCameraController() = default;

void KPDocumentCameraController::loadView()
{
    // Weak for the closures kept by the view and the viewfinder, which this controller owns;
    // strong ones would keep it alive for good.
    WeakPtr<KPDocumentCameraController> weak { RefPtr<KPDocumentCameraController>(this) };
    auto screen = make<KPControllerRootView>([weak] {
        if (auto self = weak.strongRef())
            self->layoutParts();
    });
    screen->setBackgroundColor(Color::create(0, 0, 0));
    screen->setClipsToBounds(true);
    m_viewfinder = std::make_unique<KPCameraViewfinder>(*screen, [weak] {
        if (auto self = weak.strongRef())
            self->takePicture();
    });

    // Added after the viewfinder's own views, so the count and the last page are drawn over the
    // live picture.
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
    setView(screen);
    // Sets the first prompt and hides the empty page view. The Save button is made only in
    // viewWillAppear, so it is skipped here.
    updateControls();
}

void KPDocumentCameraController::layoutParts()
{
    Rect bounds = view()->bounds();
    // The viewfinder goes first because the other parts are placed from the shutter's frame. With
    // the shutter at y 756 and 64 high, the last page sits at 756 + (64 - 56) / 2 = 760 and the
    // label at 728, ending 8 above the shutter.
    Rect shutter = m_viewfinder->layout(bounds);
    m_lastPageView->setFrame({ { 20, shutter.origin.y + (shutter.size.height - lastPageSize) / 2 }, { lastPageSize, lastPageSize } });
    m_pageCountLabel->setFrame({ { 0, shutter.origin.y - 28 }, { bounds.size.width, 20 } });
}

void KPDocumentCameraController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto cancelItem = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPDocumentCameraController::cancel));
    cancelItem->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancelItem);
    // A new item is made at each appearance and kept so that updateControls can reach it.
    m_saveButton = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPDocumentCameraController::save));
    m_saveButton->setAccessibilityIdentifier("save");
    navigationItem().setRightBarButtonItem(m_saveButton);
    // The screen appears before anything asked for its view.
    view();
    // Gives the new Save button its state at once: pages taken before an earlier disappearance are
    // still in m_pages.
    updateControls();
    if (m_finished)
        return;
    WeakPtr<KPDocumentCameraController> weak { RefPtr<KPDocumentCameraController>(this) };
    // Runs after each picture shown; the first one is what enables the shutter. No m_finished test
    // is needed here, since canTakePicture makes it.
    m_viewfinder->start(Camera::Facing::rear, [weak] {
        if (auto self = weak.strongRef())
            self->updateControls();
    });
}

void KPDocumentCameraController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (m_viewfinder)
        m_viewfinder->stop();
}

bool KPDocumentCameraController::canTakePicture() const
{
    return !m_finished && m_viewfinder && m_viewfinder->shownPicture();
}

RefPtr<Image> KPDocumentCameraController::shownPicture() const
{
    return m_viewfinder ? m_viewfinder->shownPicture() : nullptr;
}

void KPDocumentCameraController::updateControls()
{
    // The parts are created at different times, so each is checked by itself.
    if (m_viewfinder)
        m_viewfinder->shutterButton()->setEnabled(canTakePicture());
    if (m_saveButton)
        m_saveButton->setEnabled(!m_finished && !m_pages.empty());
    if (m_pageCountLabel) {
        size_t count = m_pages.size();
        // No pages gives the prompt, 1 gives the singular and 2 or more the plural.
        m_pageCountLabel->setText(count ? format(count == 1 ? "%d page" : "%d pages", { Value(int64_t(count)) }) : String("Place the page in view"));
    }
    if (m_lastPageView) {
        m_lastPageView->setImage(m_pages.empty() ? nullptr : m_pages.back());
        m_lastPageView->setHidden(m_pages.empty());
    }
}

void KPDocumentCameraController::takePicture()
{
    // Keeps null images out of m_pages, and stops pages being added after finish.
    if (!canTakePicture())
        return;
    m_pages.push_back(m_viewfinder->shownPicture());
    updateControls();
}

void KPDocumentCameraController::save()
{
    // An empty save is ignored and leaves the screen open, so a finished outcome carries at least
    // one page.
    if (m_pages.empty())
        return;
    DocumentCamera::Outcome outcome;
    outcome.kind = DocumentCamera::Outcome::Kind::finished;
    // Copied, not moved: updateControls in finish and callers of pages() still read m_pages.
    outcome.pages = m_pages;
    finish(std::move(outcome));
}

void KPDocumentCameraController::cancel()
{
    // Carries no pages, even when some were taken.
    DocumentCamera::Outcome outcome;
    outcome.kind = DocumentCamera::Outcome::Kind::cancelled;
    finish(std::move(outcome));
}

void KPDocumentCameraController::finish(DocumentCamera::Outcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_viewfinder)
        m_viewfinder->stop();
    // Comes after m_finished is set, so that it disables both the shutter and Save while the
    // screen closes.
    updateControls();
    // The lambda is mutable so the outcome can be moved out of it, and it holds the controller
    // until the completion has run.
    KPViewerScreens::close(*this, [self = RefPtr(this), outcome = std::move(outcome)]() mutable {
        // Moved to a local first, so the completion can be replaced or the controller released
        // during the call without destroying the function being run.
        auto completion = std::move(self->m_completion);
        if (completion)
            completion(std::move(outcome));
    });
}
