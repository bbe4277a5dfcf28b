#pragma once

#include "ui/ViewController.h"
#include <mutex>
#include <vector>

class KPActionProgressImpl;
class KPRuntimeActionContext;

// What covers the screen a run was started from while the run is in progress: a translucent screen
// from which the run's prompts and other screens are presented, and on which tasks that work for a
// while stack progress panels. Main thread only.
class KPActionPerformerPlaceholder final : public Orvex::ViewController {
    ORVEX_OBJECT(KPActionPerformerPlaceholder, Orvex::ViewController)
public:
    static constexpr double panelHeight = 80;
    static constexpr double panelSpacing = 2;
    static constexpr double panelFadeDuration = 0.5;
    static constexpr double rotationFadeDuration = 0.25;
    static constexpr double presentationDuration = 0.25;

    explicit KPActionPerformerPlaceholder(Orvex::RefPtr<Orvex::View> hostView);
    ~KPActionPerformerPlaceholder() override;
    static Orvex::RefPtr<KPActionPerformerPlaceholder> placeholderWithHostView(Orvex::RefPtr<Orvex::View>);

    // Covers the parent (else, or when the parent is not shown, the screen on top) with a placeholder for
    // the run and starts the run once it is up. A placeholder that cannot be shown (nothing to present
    // from, or the presenter refuses it) does not hold the run: it starts at once without one. Main
    // thread.
    static void presentForRun(Orvex::RefPtr<Orvex::ViewController> parent, const Orvex::RefPtr<KPRuntimeActionContext>&,
        std::function<void()> startRun);

    // The frames of n stacked panels in a view of that size: centred, at most 335 wide, 2 apart, the
    // stack's centre 160 above the view's.
    static std::vector<Orvex::Rect> panelFrames(Orvex::Size view, size_t count);

    Orvex::RefPtr<Orvex::View> hostView() const { return m_hostView; }
    int64_t interfaceOrientation() const { return m_interfaceOrientation; }
    Orvex::RefPtr<Orvex::Color> savedBackground() const { return m_savedBackground; }
    // The light status bar style.
    int64_t preferredStatusBarStyle() const { return 1; }

    // A new panel below the ones there, faded in.
    Orvex::RefPtr<KPActionProgressImpl> addActionProgress();
    // Takes the panel off the stack at once and its view away once faded out; the others close the gap.
    void removeActionProgress(const Orvex::RefPtr<KPActionProgressImpl>&);
    // The newest panel still on the stack; null when none. Run threads ask it while the main thread
    // changes the stack, so it is read under the list's lock, as is the copy of the list.
    Orvex::RefPtr<KPActionProgressImpl> lastActionProgress() const;
    std::vector<Orvex::RefPtr<KPActionProgressImpl>> actionProgressList() const;

    // Rotation: the view darkens while one is under way and takes its colour back once the screen has
    // turned back to the orientation the run started in.
    void rotationWillBegin();
    void rotationDidEnd();

    void viewWillLayoutSubviews();
    void viewDidLayoutSubviews();

protected:
    void loadView() override;

private:
    Orvex::RefPtr<Orvex::View> m_hostView;
    int64_t m_interfaceOrientation { 1 };
    Orvex::RefPtr<Orvex::Color> m_savedBackground;
    bool m_hasSavedBackground { false };
    // Changed on the main thread only, under the lock.
    std::vector<Orvex::RefPtr<KPActionProgressImpl>> m_actionProgressList;
    mutable std::mutex m_listLock;
};
