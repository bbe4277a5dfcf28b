/*
 * Shows the progress of a run, as an overlay on the topmost screen or as a spinner inside a host
 * view. Calls that change the display go through onMain(), so they may come from any thread. The
 * overlay belongs to the main thread; mirror() copies its texts, progress and visibility under
 * m_lock for getters called elsewhere. m_finishing marks an overlay whose end is already
 * scheduled, so that later calls let it run its time.
 */
#include "engine/KPProgress.h"

#include "engine/KPInlaidProgressView.h"
#include "engine/KPInlaidViewHost.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "services/KPOrvexSupport.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/ViewController.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPProgress, b.conforms(KPBasicProgress::protocolName))

KPProgress::KPProgress(int64_t userInterfaceStyle) : m_userInterfaceStyle(userInterfaceStyle) { }

KPProgress::~KPProgress() = default;

RefPtr<KPProgress> KPProgress::sharedInstance()
{
    // Made on first use; the language makes this initialization happen once, even when several
    // threads ask together.
    static const RefPtr<KPProgress> shared = make<KPProgress>();
    return shared;
}

RefPtr<KPProgress> KPProgress::progressWithUserInterfaceStyle(int64_t style)
{
    return make<KPProgress>(style);
}

// Hands out the overlay without the lock, so it is meant for the main thread, where follow()
// replaces it.
RefPtr<ProgressOverlay> KPProgress::progressHUD() const
{
    return m_progressHUD;
}

void KPProgress::onMain(std::function<void(KPProgress&)> step)
{
    // On the main thread (a screen, or a step of a run adapter) the work is done in place, so that it
    // keeps its order with what the same step asks next.
    if (RunLoop::isMainThread()) {
        // The step may drop the last outside reference to the display, for example in a
        // completion; this one keeps it alive until the step returns.
        RefPtr<KPProgress> protect(this);
        step(*this);
        return;
    }
    // The caller goes on before the step has run. What the step needs must therefore be captured
    // by value, and the captured reference keeps the display alive until then.
    RunLoop::main().post([self = RefPtr<KPProgress>(this), step = std::move(step)] { step(*self); });
}

void KPProgress::withHost(const std::function<void(KPInlaidViewHost&)>& body) const
{
    // The strong reference keeps the host alive during the body. With no host, or an object that
    // is not one, the body is skipped.
    RefPtr<Object> object = inlaidViewHost();
    if (auto* host = dynamic_cast<KPInlaidViewHost*>(object.get()))
        body(*host);
}

// Has to run on the main thread after each change to the overlay, or the getters on other threads
// keep giving the old state. Without an overlay the copies are blank and hidden.
void KPProgress::mirror()
{
    std::lock_guard lock(m_lock);
    if (!m_progressHUD) {
        m_title = {};
        m_subTitle = {};
        m_progress = 0;
        m_hidden = true;
        return;
    }
    m_title = m_progressHUD->label().text();
    m_subTitle = m_progressHUD->detailsLabel().text();
    m_progress = static_cast<float>(m_progressHUD->progress());
    m_hidden = m_progressHUD->isHidden();
}

RefPtr<ProgressOverlay> KPProgress::makeOverlay()
{
    // With no screen to put it on there is no overlay, so callers have to handle null.
    RefPtr<ViewController> topmost = KPOrvexSupport::orvexSupport()->topmostPresentedViewController();
    if (!topmost)
        return nullptr;
    auto overlay = ProgressOverlay::create(*topmost->view());
    overlay->setRemoveFromSuperViewOnHide(true);
    // The getters follow the overlay's visibility, which its grace time and delayed hides change later.
    overlay->completion = [weak = WeakPtr<KPProgress>(this)](ProgressOverlay&) {
        // The reference is weak because the display holds the overlay and the overlay holds this
        // block; a strong one would keep both alive. mirror() reads the current overlay, so the
        // end of an older one does not overwrite the state of its successor.
        if (RefPtr<KPProgress> self = weak.strongRef())
            self->mirror();
    };
    return overlay;
}

void KPProgress::follow(RefPtr<ProgressOverlay> overlay)
{
    // The display follows only the newest overlay; one it leaves while still wanted would stay up for good.
    if (m_progressHUD && m_progressHUD != overlay && !m_finishing)
        m_progressHUD->hide(true);
    // A new overlay starts with the flag cleared. Callers that schedule its end set the flag after
    // this call, not before.
    m_progressHUD = std::move(overlay);
    m_finishing = false;
    mirror();
}

void KPProgress::show()
{
    if (inlaidViewHost()) {
        onMain([](KPProgress& self) {
            RefPtr<KPInlaidProgressView> spinner = self.m_inlaidProgressView;
            // The spinner is offered with the longer call first; the short one follows only if
            // that returns false.
            self.withHost([&spinner](KPInlaidViewHost& host) {
                if (spinner && !host.setInlaidView(spinner, {}, {}, {}))
                    host.setInlaidView(spinner);
            });
        });
        return;
    }
    show(m_userInterfaceStyle);
}

// Shows the overlay even when there is a host; only the form without a style chooses between the
// two.
void KPProgress::show(int64_t style)
{
    onMain([style](KPProgress& self) { self.showImpl(style); });
}

void KPProgress::showImpl(int64_t style)
{
    RefPtr<ProgressOverlay> overlay = makeOverlay();
    if (!overlay)
        return;
    // Values out of range go to the nearest end, so that the cast gets a number from 0 to 2: 7
    // becomes 2 and -1 becomes 0.
    overlay->setStyle(static_cast<ProgressOverlay::Style>(std::clamp<int64_t>(style, 0, 2)));
    overlay->setGraceTime(graceTime);
    // The recognizer and the button belong to the overlay, which the display holds, so their
    // blocks refer back to it weakly.
    WeakPtr<KPProgress> weak(this);
    overlay->addGestureRecognizer(make<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        if (RefPtr<KPProgress> self = weak.strongRef())
            self->progressTapped(static_cast<TapGestureRecognizer&>(recognizer));
    }));
    overlay->button().addTarget([weak](Control&) {
        if (RefPtr<KPProgress> self = weak.strongRef())
            self->progressCancelled();
    }, ControlEvent::TouchDown);
    // Shown before follow(), whose mirror() then copies the state after the call.
    overlay->show(true);
    follow(std::move(overlay));
}

void KPProgress::clearInlaidView()
{
    onMain([](KPProgress& self) { self.withHost([](KPInlaidViewHost& host) { host.setInlaidView(nullptr); }); });
}

void KPProgress::hide()
{
    // With a host only the spinner is taken away; the overlay and the update timer are left as
    // they are.
    if (inlaidViewHost()) {
        clearInlaidView();
        return;
    }
    // The overlay stays in m_progressHUD after hiding, until follow() puts another in its place.
    onMain([](KPProgress& self) {
        self.stopProgressUpdateTimer();
        if (self.m_progressHUD)
            self.m_progressHUD->hide(true);
    });
}

void KPProgress::hideAfterDelay(double seconds)
{
    onMain([seconds](KPProgress& self) {
        if (!self.m_progressHUD)
            return;
        self.m_progressHUD->hideAfterDelay(true, seconds);
        // From now on follow() and hideUnlessFinishing() leave this overlay to its delay.
        self.m_finishing = true;
    });
}

// The gentle form of hide(): it stops the timer and removes the spinner, but a message or an
// outcome that is still showing keeps its full time.
void KPProgress::hideUnlessFinishing()
{
    clearInlaidView();
    onMain([](KPProgress& self) {
        self.stopProgressUpdateTimer();
        if (self.m_progressHUD && !self.m_finishing)
            self.m_progressHUD->hide(true);
    });
}

bool KPProgress::hidden() const
{
    // The grace time and delayed hides change the overlay's visibility without telling the display.
    if (RunLoop::isMainThread())
        return !m_progressHUD || m_progressHUD->isHidden();
    // Off the main thread the answer is the one of the last mirror() and may lag behind the
    // overlay.
    std::lock_guard lock(m_lock);
    return m_hidden;
}

void KPProgress::popup(const String& title, const String& subTitle)
{
    onMain([title, subTitle](KPProgress& self) { self.popup(title, subTitle, false, popupDuration, nullptr); });
}

void KPProgress::popupMessage(const String& title, const String& subTitle, Completion completion)
{
    onMain([title, subTitle, completion = std::move(completion)](KPProgress& self) mutable {
        self.popup(title, subTitle, false, messageDuration, std::move(completion));
    });
}

void KPProgress::popupFailedMessage(const String& title, const String& subTitle, Completion completion)
{
    onMain([title, subTitle, completion = std::move(completion)](KPProgress& self) mutable {
        self.popup(title, subTitle, true, messageDuration, std::move(completion));
    });
}

// The common path of the three message calls, which reach it on the main thread. Each message gets
// an overlay of its own.
void KPProgress::popup(const String& title, const String& subTitle, bool failedLook, double hideAfter, Completion completion)
{
    RefPtr<ProgressOverlay> overlay = makeOverlay();
    if (!overlay) {
        // Nothing to show it on: the caller still hears when it would have gone.
        if (completion) {
            RunLoop::main().postAfter(RunLoop::Seconds(hideAfter), [self = RefPtr<KPProgress>(this), completion] { completion(*self); });
        }
        return;
    }
    overlay->label().setText(title);
    overlay->detailsLabel().setText(subTitle);
    // Comes before the look is set, because setupFailed() and setupText() work on m_progressHUD,
    // which must be the new overlay by then.
    follow(overlay);
    m_finishing = true;
    if (failedLook)
        setupFailed();
    else
        setupText();
    overlay->show(true);
    // follow() made its copy before the overlay was shown, so the state has to be copied once
    // more.
    mirror();
    if (!completion) {
        overlay->hideAfterDelay(true, hideAfter);
        return;
    }
    // The message hides its own overlay, even when a newer one is shown meanwhile.
    RunLoop::main().postAfter(RunLoop::Seconds(hideAfter), [self = RefPtr<KPProgress>(this), overlay, completion] {
        // The overlay is told to hide before the completion runs, so the completion may put up the
        // next one.
        overlay->hide(true);
        completion(*self);
    });
}

void KPProgress::hideAndNotify(Completion completion)
{
    onMain([completion = std::move(completion)](KPProgress& self) {
        if (self.m_progressHUD)
            self.m_progressHUD->hide(true);
        // Runs right after the call to hide, and also when there was no overlay, so the caller
        // hears back in both cases.
        if (completion)
            completion(self);
    });
}

void KPProgress::done()
{
    onMain([](KPProgress& self) {
        // Turns the current overlay into the outcome instead of making a new one; without an
        // overlay nothing is shown.
        RefPtr<ProgressOverlay> overlay = self.m_progressHUD;
        if (!overlay)
            return;
        overlay->label().setText("Done");
        self.setupCompleted();
        // The outcome is shown now: an overlay still in its grace time would otherwise hide unseen. It
        // only tells: touches meanwhile go on to the screen beneath.
        overlay->setGraceTime(0);
        overlay->setUserInteractionEnabled(false);
        overlay->show(true);
        overlay->hideAfterDelay(true, doneDuration);
        // A hideUnlessFinishing() that follows at the end of a run then leaves the outcome up for
        // doneDuration.
        self.m_finishing = true;
        self.mirror();
    });
}

void KPProgress::failed()
{
    onMain([](KPProgress& self) {
        RefPtr<ProgressOverlay> overlay = self.m_progressHUD;
        if (!overlay)
            return;
        overlay->label().setText("Failed");
        self.setupFailed();
        // The same order as in done(): the grace time goes to 0 before the overlay is shown, so
        // that the failure appears at once.
        overlay->setGraceTime(0);
        overlay->setUserInteractionEnabled(false);
        overlay->show(true);
        overlay->hideAfterDelay(true, failedDuration);
        self.m_finishing = true;
        self.mirror();
    });
}

void KPProgress::setCustomImage(const char* name)
{
    if (!m_progressHUD)
        return;
    RefPtr<Image> image = KPBundleImage::named(name);
    // The image takes the overlay's content color. If tinting gives nothing the plain image is
    // used, and if the image itself is not found the view stays empty.
    RefPtr<Image> tinted = image ? UIImageExtended::imageWithTintColor(*image, *m_progressHUD->contentColor()) : nullptr;
    auto view = make<ImageView>(tinted ? tinted : image);
    if (image)
        view->setFrame({ {}, image->size() });
    m_progressHUD->setCustomView(view);
    m_progressHUD->setMode(ProgressOverlay::Mode::CustomView);
}

void KPProgress::setupCompleted()
{
    setCustomImage("progress_checkmark");
}

void KPProgress::setupFailed()
{
    setCustomImage("progress_failed");
}

void KPProgress::setupText()
{
    if (m_progressHUD)
        m_progressHUD->setMode(ProgressOverlay::Mode::Text);
}

void KPProgress::startProgressUpdateTimer(std::function<void()> block)
{
    onMain([block = std::move(block)](KPProgress& self) mutable {
        // While a timer runs, a second start is ignored together with its block; stop the timer
        // first to change the block.
        if (self.m_progressUpdateTimer.isValid())
            return;
        self.m_progressHUDCompletionBlock = std::move(block);
        self.m_progressUpdateTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(progressUpdateInterval), true,
            [weak = WeakPtr<KPProgress>(&self)] {
                if (RefPtr<KPProgress> display = weak.strongRef())
                    display->updateProgress();
            });
    });
}

// Called from within main-thread steps. The block stays stored until the next start replaces it.
void KPProgress::stopProgressUpdateTimer()
{
    m_progressUpdateTimer.invalidate();
    m_progressUpdateTimer = {};
}

void KPProgress::updateProgress()
{
    if (m_progressHUDCompletionBlock)
        m_progressHUDCompletionBlock();
}

void KPProgress::addGestureRecognizer(RefPtr<GestureRecognizer> recognizer)
{
    onMain([recognizer = std::move(recognizer)](KPProgress& self) {
        // The recognizer goes to the current overlay only; one shown later starts without it.
        if (self.m_progressHUD)
            self.m_progressHUD->addGestureRecognizer(recognizer);
    });
}

void KPProgress::removeGestureRecognizer(RefPtr<GestureRecognizer> recognizer)
{
    onMain([recognizer = std::move(recognizer)](KPProgress& self) {
        if (self.m_progressHUD && recognizer)
            self.m_progressHUD->removeGestureRecognizer(*recognizer);
    });
}

void KPProgress::progressTapped(TapGestureRecognizer& recognizer)
{
    if (!m_progressHUD)
        return;
    // A tap counts as "continue" only inside the ring. The left and top edges belong to it, the
    // right and bottom ones do not: with x 100 and width 40, a touch at 100 counts and one at 140
    // does not.
    Rect ring = m_progressHUD->progressRect();
    Point touch = recognizer.locationInView(m_progressHUD.get());
    if (touch.x >= ring.origin.x && touch.x < ring.origin.x + ring.size.width && touch.y >= ring.origin.y
        && touch.y < ring.origin.y + ring.size.height)
        progressContinued();
}

bool KPProgress::cancelButtonHidden() const
{
    // No overlay counts as a hidden button. This and the setter touch the overlay directly,
    // without onMain(), so call them on the main thread.
    return !m_progressHUD || m_progressHUD->button().isHidden();
}

void KPProgress::setCancelButtonHidden(bool hidden)
{
    if (!m_progressHUD)
        return;
    m_progressHUD->button().setHidden(hidden);
    m_progressHUD->setNeedsLayout();
}

RefPtr<Object> KPProgress::inlaidViewHost() const
{
    std::lock_guard lock(m_lock);
    // The host is held weakly. Once it is gone this gives null, and show() and hide() turn to the
    // overlay again.
    return m_inlaidViewHost.strongRef();
}

RefPtr<KPInlaidProgressView> KPProgress::inlaidProgressView() const
{
    return m_inlaidProgressView;
}

void KPProgress::setInlaidViewHost(const RefPtr<Object>& newHost)
{
    // Setting the same host again keeps its spinner in place.
    if (newHost == inlaidViewHost())
        return;
    // The old host has to be cleared before the field changes, because withHost() looks the host
    // up there.
    withHost([](KPInlaidViewHost& current) { current.setInlaidView(nullptr); });
    m_inlaidProgressView = nullptr;
    {
        // The lock covers the assignment alone, as inlaidViewHost() takes the same lock.
        std::lock_guard lock(m_lock);
        m_inlaidViewHost = newHost.get();
    }
    if (!dynamic_cast<KPInlaidViewHost*>(newHost.get()))
        return;
    // The check above makes this cast by reference certain to succeed. The spinner takes the size
    // the host gives at this moment.
    Size size = dynamic_cast<KPInlaidViewHost&>(*newHost).inlaidViewSize();
    m_inlaidProgressView = make<KPInlaidProgressView>(Rect { {}, size });
}

String KPProgress::title() const
{
    // After a setTitle() from another thread the old title may still be returned, until the posted
    // step has run.
    std::lock_guard lock(m_lock);
    return m_title;
}

void KPProgress::setTitle(const String& title)
{
    onMain([title](KPProgress& self) {
        // Without an overlay the title is dropped, not kept for the next one.
        if (!self.m_progressHUD)
            return;
        self.m_progressHUD->label().setText(title);
        self.m_progressHUD->setNeedsLayout();
        self.mirror();
    });
}

String KPProgress::subTitle() const
{
    std::lock_guard lock(m_lock);
    return m_subTitle;
}

void KPProgress::setSubTitle(const String& subTitle)
{
    onMain([subTitle](KPProgress& self) {
        if (!self.m_progressHUD)
            return;
        self.m_progressHUD->detailsLabel().setText(subTitle);
        self.m_progressHUD->setNeedsLayout();
        self.mirror();
    });
}

float KPProgress::progress() const
{
    std::lock_guard lock(m_lock);
    return m_progress;
}

void KPProgress::setProgress(float value)
{
    onMain([value](KPProgress& self) {
        if (!self.m_progressHUD)
            return;
        // The mode is set on each call, so a progress value also brings back the ring after a text
        // or an image was shown.
        self.m_progressHUD->setMode(ProgressOverlay::Mode::AnnularDeterminate);
        self.m_progressHUD->setProgress(value);
        self.mirror();
    });
}
