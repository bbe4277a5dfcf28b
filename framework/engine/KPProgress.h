#pragma once

#include "engine/KPBasicProgress.h"
#include "loop/Timer.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <functional>
#include <mutex>

namespace Orvex {
class GestureRecognizer;
class ProgressOverlay;
class TapGestureRecognizer;
} // namespace Orvex

class KPInlaidProgressView;
class KPInlaidViewHost;

// The progress display: the toolkit's progress overlay over the topmost screen (title, subtitle, a
// spinner or a ring, a check mark or a cross when done), or a small spinner in a screen that offers room
// for it (an inlaid-view host). One shared instance serves general use; each task that shows progress has
// a `KPTaskProgress` of its own.
//
// Setters and the operations that touch the overlay or the host run in main-loop steps, in the order they
// were asked for, so run threads call them freely; asked on the main thread, they act at once. The getters answer at once from the values last
// applied to the overlay (none, 0 and hidden without one); `setupCompleted`, `setupFailed`, `setupText`,
// `setCancelButtonHidden` and `stopProgressUpdateTimer` act at once and are for the main thread.
class KPProgress : public Orvex::Object, public KPBasicProgress {
    ORVEX_OBJECT(KPProgress, Orvex::Object)
public:
    using Completion = std::function<void(KPProgress&)>;

    // 0 follows the system's appearance, 1 light, 2 dark.
    explicit KPProgress(int64_t userInterfaceStyle = 0);
    ~KPProgress() override;
    static Orvex::RefPtr<KPProgress> sharedInstance();
    static Orvex::RefPtr<KPProgress> progressWithUserInterfaceStyle(int64_t);

    static constexpr double graceTime = 1.0;
    static constexpr double doneDuration = 1.0;
    static constexpr double failedDuration = 0.75;
    static constexpr double popupDuration = 1.0;
    static constexpr double messageDuration = 2.0;
    static constexpr double progressUpdateInterval = 0.25;

    int64_t userInterfaceStyle() const { return m_userInterfaceStyle; }
    void setUserInterfaceStyle(int64_t style) { m_userInterfaceStyle = style; }
    // The current overlay (main thread); null before the first show or popup.
    Orvex::RefPtr<Orvex::ProgressOverlay> progressHUD() const;

    void show();
    void show(int64_t userInterfaceStyle);
    void hide();
    void hideAfterDelay(double seconds);
    bool hidden() const;
    // For an owner that lets the display go: takes the spinner out of the host, stops the update timer
    // and hides an overlay that is still wanted, unless its end is already on the way (done, failed, a
    // popup or a delayed hide), which it leaves to run its course.
    void hideUnlessFinishing();

    void popup(const Orvex::String& title, const Orvex::String& subTitle);
    void popupMessage(const Orvex::String& title, const Orvex::String& subTitle, Completion);
    void popupFailedMessage(const Orvex::String& title, const Orvex::String& subTitle, Completion);
    void hideAndNotify(Completion);

    void done();
    void failed();
    void setupCompleted();
    void setupFailed();
    void setupText();

    // A repeating call on the main loop while a long job runs (tasks poll it and set the progress).
    void startProgressUpdateTimer(std::function<void()>);
    void stopProgressUpdateTimer();
    void updateProgress();

    void addGestureRecognizer(Orvex::RefPtr<Orvex::GestureRecognizer>);
    void removeGestureRecognizer(Orvex::RefPtr<Orvex::GestureRecognizer>);

    // A tap inside the ring (or spinner) lets the work go on; the cancel button's touch-down cancels.
    void progressTapped(Orvex::TapGestureRecognizer&);
    virtual void progressContinued() { }
    virtual void progressCancelled() { }

    bool cancelButtonHidden() const;
    void setCancelButtonHidden(bool);

    // The host is held weakly; the display gives it a spinner of its own on `show`. Set on the main thread
    // while run threads show and hide, which read it under the lock.
    Orvex::RefPtr<Orvex::Object> inlaidViewHost() const;
    void setInlaidViewHost(const Orvex::RefPtr<Orvex::Object>&);
    Orvex::RefPtr<KPInlaidProgressView> inlaidProgressView() const;
    // Takes the spinner out of the host, in a main-loop step.
    void clearInlaidView();

    // Without progress text: setting it does nothing and it reads as none.
    Orvex::String title() const override;
    void setTitle(const Orvex::String&) override;
    Orvex::String subTitle() const override;
    void setSubTitle(const Orvex::String&) override;
    Orvex::String progressText() const override { return {}; }
    void setProgressText(const Orvex::String&) override { }
    float progress() const override;
    void setProgress(float) override;

protected:
    // Main thread: a new overlay over the topmost screen, with the grace time, the tap and the cancel
    // button wired; none where nothing is presented.
    virtual void showImpl(int64_t userInterfaceStyle);

private:
    void onMain(std::function<void(KPProgress&)>);
    void withHost(const std::function<void(KPInlaidViewHost&)>&) const;
    Orvex::RefPtr<Orvex::ProgressOverlay> makeOverlay();
    void follow(Orvex::RefPtr<Orvex::ProgressOverlay>);
    void popup(const Orvex::String& title, const Orvex::String& subTitle, bool failedLook, double hideAfter, Completion);
    void setCustomImage(const char* name);
    void mirror();

    int64_t m_userInterfaceStyle;
    Orvex::RefPtr<Orvex::ProgressOverlay> m_progressHUD;
    Orvex::Timer m_progressUpdateTimer;
    std::function<void()> m_progressHUDCompletionBlock;
    Orvex::RefPtr<KPInlaidProgressView> m_inlaidProgressView;
    // Main thread: the current overlay's end has been asked for (it hides by itself).
    bool m_finishing { false };

    // What the getters answer, copied from the overlay on the main thread whenever it changes; and the host.
    mutable std::mutex m_lock;
    Orvex::WeakPtr<Orvex::Object> m_inlaidViewHost;
    Orvex::String m_title;
    Orvex::String m_subTitle;
    float m_progress { 0 };
    bool m_hidden { true };
};
