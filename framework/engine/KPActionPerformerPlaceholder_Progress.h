#pragma once

#include "loop/Timer.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/ViewController.h"

// One progress panel of the run placeholder: a title, a subtitle, a progress text and a bar on a dark
// rounded card. The screen is "actionPerformerPlaceholderProgress" of the "Utility" storyboard. Main
// thread only.
class KPActionPerformerPlaceholder_Progress final : public Orvex::ViewController {
    ORVEX_OBJECT(KPActionPerformerPlaceholder_Progress, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "actionPerformerPlaceholderProgress";
    // How long a cleared subtitle stays before it blanks, so that a quick change does not flicker.
    static constexpr double subTitleClearDelay = 0.75;

    KPActionPerformerPlaceholder_Progress() = default;
    // A panel from the "Utility" storyboard.
    static Orvex::RefPtr<KPActionPerformerPlaceholder_Progress> newInstance();

    Orvex::String progressTitle() const;
    void setProgressTitle(const Orvex::String&);
    Orvex::String progressSubTitle() const;
    // A text shows at once; no text blanks the label 0.75 s later unless a text comes first.
    void setProgressSubTitle(const Orvex::String&);
    Orvex::String progressText() const;
    void setProgressText(const Orvex::String&);
    float progress() const;
    void setProgress(float);

    Orvex::RefPtr<Orvex::Label> lblTitle() const { return m_lblTitle; }
    Orvex::RefPtr<Orvex::Label> lblSubTitle() const { return m_lblSubTitle; }
    Orvex::RefPtr<Orvex::Label> lblProgress() const { return m_lblProgress; }
    Orvex::RefPtr<Orvex::ProgressView> progressView() const { return m_progressView; }
    bool isSubTitleClearPending() const { return m_clearSubTitleTimer.isValid(); }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

protected:
    void loadView() override;

private:
    void layoutPanel();

    Orvex::RefPtr<Orvex::Label> m_lblTitle;
    Orvex::RefPtr<Orvex::Label> m_lblSubTitle;
    Orvex::RefPtr<Orvex::Label> m_lblProgress;
    Orvex::RefPtr<Orvex::ProgressView> m_progressView;
    Orvex::Timer m_clearSubTitleTimer;
};
