/*
 * Covers the screen with a dark veil while an action runs and stacks one progress panel on it for
 * each progress added. presentForRun shows the veil and hands over the start of the run, which
 * goes ahead even if nothing can be shown. Adding or removing a progress changes the shared list
 * first and then the views, and layout computes the panel frames from the length of that list. The
 * root view's layout callback drives the two layout methods, with the veil's own frame settled
 * before the panels are placed.
 */
#include "engine/KPActionPerformerPlaceholder.h"

#include "runtime/ClassBuilder.h"

#include "engine/KPActionPerformerPlaceholder_Progress.h"
#include "engine/KPActionProgressImpl.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPRuntimeActionContext.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include "ui/ViewAnimation.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformerPlaceholder)

namespace {

constexpr double maximumPanelStackWidth = 375;
constexpr double panelStackSideMargin = 20;
constexpr double panelStackRaise = 160;

} // namespace

// The interface orientation is read once, at construction, and is what rotationDidEnd later
// compares the current one with.
KPActionPerformerPlaceholder::KPActionPerformerPlaceholder(RefPtr<View> hostView)
    : m_hostView(std::move(hostView))
    , m_interfaceOrientation(KPOrvexSupport::orvexSupport()->interfaceOrientation())
{
}

KPActionPerformerPlaceholder::~KPActionPerformerPlaceholder() = default;

RefPtr<KPActionPerformerPlaceholder> KPActionPerformerPlaceholder::placeholderWithHostView(RefPtr<View> hostView)
{
    return make<KPActionPerformerPlaceholder>(std::move(hostView));
}

void KPActionPerformerPlaceholder::presentForRun(
    RefPtr<ViewController> parent, const RefPtr<KPRuntimeActionContext>& context, std::function<void()> startRun)
{
    // A run from no screen, or from one no longer shown, covers the screen on top.
    if (!parent || !parent->isViewLoaded() || !parent->view()->superview())
        parent = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
    if (!parent) {
        Log::write("The run goes on without its placeholder: there is no screen to cover");
        // The run matters more than its veil, so it starts without one.
        startRun();
        return;
    }
    RefPtr<KPActionPerformerPlaceholder> placeholder = placeholderWithHostView(parent->view());
    // Set before presenting, because the run starts from the presentation's completion and may
    // look for its placeholder straight away.
    context->setPlaceholder(placeholder.get());
    bool presented = false;
    // The block writes to a local by reference and the result is read on the next line, so this
    // depends on animate running the block before it returns.
    ViewAnimation::animate(presentationDuration, [&] {
        presented = parent->presentViewController(placeholder, true, startRun);
    });
    if (!presented) {
        // Taken back before the run starts, so that the run does not address a placeholder that is
        // not on screen.
        context->setPlaceholder(nullptr);
        Log::write("The run goes on without its placeholder: it cannot be shown");
        startRun();
    }
}

// Frames for a centred column of panels, lifted above the middle by panelStackRaise. A view 390
// wide is capped at 375, giving panels 335 wide at x 27.5; a view 320 wide gives 280 at x 20.
std::vector<Rect> KPActionPerformerPlaceholder::panelFrames(Size view, size_t count)
{
    std::vector<Rect> frames;
    if (!count)
        return frames;
    double width = std::min(view.width, maximumPanelStackWidth) - 2 * panelStackSideMargin;
    double x = (view.width - width) / 2;
    double n = static_cast<double>(count);
    // The stack's height is count panels plus count - 1 gaps. In a view 844 high, a stack 100 high
    // starts at 372 - 160 = 212.
    double y = (view.height - (n * panelHeight + (n - 1) * panelSpacing)) / 2 - panelStackRaise;
    for (size_t index = 0; index < count; ++index) {
        frames.push_back({ { x, y }, { width, panelHeight } });
        y += panelHeight + panelSpacing;
    }
    return frames;
}

void KPActionPerformerPlaceholder::loadView()
{
    // The controller owns the root view and the root view owns this callback, so a strong
    // reference here would form a cycle and keep both alive.
    WeakPtr<KPActionPerformerPlaceholder> weakSelf(this);
    auto root = make<KPControllerRootView>([weakSelf] {
        if (RefPtr<KPActionPerformerPlaceholder> self = weakSelf.strongRef()) {
            // The order matters: the first call may change the view's frame, and the second reads
            // the resulting bounds to place the panels.
            self->viewWillLayoutSubviews();
            self->viewDidLayoutSubviews();
        }
    });
    root->setFrame(DeviceProfile::current().screenBounds());
    // The dark translucent veil over the screen the run came from.
    root->setBackgroundColor(Color::create(0, 0, 0, 0.5));
    root->setOpaque(false);
    setView(root);
}

void KPActionPerformerPlaceholder::viewWillLayoutSubviews()
{
    // Corrects the frame only for the full-screen app; elsewhere the view keeps the frame it was
    // given.
    auto support = KPOrvexSupport::orvexSupport();
    if (support->projectType() != KPProjectTypeApp || !support->isRunningInFullScreen())
        return;
    RefPtr<ViewController> root = support->rootViewController();
    if (!root)
        return;
    Rect frame = root->view()->frame();
    // Landscape comes from the support object and the shape from the root's frame, and a mismatch
    // means the frame is stale. In landscape a root of 390 by 844 makes this view 844 by 390. A
    // square frame is neither narrow nor wide and is left alone.
    bool landscape = support->isInterfaceOrientationLandscape();
    bool narrow = frame.size.width < frame.size.height;
    bool wide = frame.size.width > frame.size.height;
    // The root has not turned with the screen yet: take its frame turned.
    if ((landscape && narrow) || (!landscape && wide))
        view()->setFrame({ frame.origin, { frame.size.height, frame.size.width } });
}

void KPActionPerformerPlaceholder::viewDidLayoutSubviews()
{
    if (m_actionProgressList.empty())
        return;
    // One frame is computed per list entry, so the shared index pairs them, oldest progress at the
    // top.
    std::vector<Rect> frames = panelFrames(view()->bounds().size, m_actionProgressList.size());
    for (size_t index = 0; index < frames.size(); ++index)
        m_actionProgressList[index]->actionPerformerPlaceholderProgress()->view()->setFrame(frames[index]);
}

// The progress joins the list before layout runs, since layout places listed panels only. The
// panel starts transparent and fades in once it has its frame, so it does not appear at a wrong
// position first.
RefPtr<KPActionProgressImpl> KPActionPerformerPlaceholder::addActionProgress()
{
    RefPtr<KPActionPerformerPlaceholder_Progress> panel = KPActionPerformerPlaceholder_Progress::newInstance();
    auto progress = KPActionProgressImpl::progressWithProgressViewController(panel);
    {
        std::lock_guard lock(m_listLock);
        m_actionProgressList.push_back(progress);
    }
    RefPtr<View> panelView = panel->view();
    panelView->setAlpha(0);
    view()->addSubview(panelView);
    viewDidLayoutSubviews();
    ViewAnimation::animate(panelFadeDuration, [panelView] { panelView->setAlpha(1); });
    return progress;
}

// The progress leaves the list at once, but its panel stays in the view until the fade is over. A
// layout in between no longer counts it, so the other panels may close up early.
void KPActionPerformerPlaceholder::removeActionProgress(const RefPtr<KPActionProgressImpl>& progress)
{
    if (!progress)
        return;
    {
        std::lock_guard lock(m_listLock);
        std::erase(m_actionProgressList, progress);
    }
    RefPtr<View> panelView = progress->actionPerformerPlaceholderProgress()->view();
    WeakPtr<KPActionPerformerPlaceholder> weakSelf(this);
    ViewAnimation::animate(panelFadeDuration, [panelView] { panelView->setAlpha(0); },
        [weakSelf, panelView, progress](bool) {
            panelView->removeFromSuperview();
            if (RefPtr<KPActionPerformerPlaceholder> self = weakSelf.strongRef()) {
                self->view()->setNeedsLayout();
                self->view()->layoutIfNeeded();
            }
        });
}

RefPtr<KPActionProgressImpl> KPActionPerformerPlaceholder::lastActionProgress() const
{
    std::lock_guard lock(m_listLock);
    // The back of the list is the progress added last, and an empty list gives null.
    return m_actionProgressList.empty() ? nullptr : m_actionProgressList.back();
}

std::vector<RefPtr<KPActionProgressImpl>> KPActionPerformerPlaceholder::actionProgressList() const
{
    std::lock_guard lock(m_listLock);
    // Returns a copy made under the lock, so a caller can walk it while progresses are added or
    // removed; such changes do not show in the copy.
    return m_actionProgressList;
}

void KPActionPerformerPlaceholder::rotationWillBegin()
{
    if (m_hasSavedBackground)
        return;
    m_hasSavedBackground = true;
    m_savedBackground = view()->backgroundColor();
    RefPtr<View> root = view();
    ViewAnimation::animate(rotationFadeDuration, [root] { root->setBackgroundColor(Color::create(0, 0, 0)); });
}

void KPActionPerformerPlaceholder::rotationDidEnd()
{
    if (!m_hasSavedBackground || KPOrvexSupport::orvexSupport()->interfaceOrientation() != m_interfaceOrientation)
        return;
    RefPtr<View> root = view();
    ViewAnimation::animate(rotationFadeDuration, [root, color = m_savedBackground] { root->setBackgroundColor(color); });
}
