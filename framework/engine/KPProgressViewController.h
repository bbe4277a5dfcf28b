#pragma once

#include "ui/ViewController.h"

namespace Orvex {
class Label;
class ProgressView;
} // namespace Orvex

// The small screen that file and archive tasks show while they work through files: a title, the file
// in work, a counter ("2 of 5") and a bar. The screen is "progressViewController" of the "Utility"
// storyboard. Main thread only.
class KPProgressViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPProgressViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "progressViewController";

    KPProgressViewController() = default;
    static Orvex::RefPtr<KPProgressViewController> newInstance();

    Orvex::RefPtr<Orvex::Label> lblTitle();
    Orvex::RefPtr<Orvex::Label> lblProgress();
    Orvex::RefPtr<Orvex::Label> lblFile();
    Orvex::RefPtr<Orvex::ProgressView> progressView();

    // The counter names the file in work: done + 1 while files are left, else done.
    void updateFileCount(int64_t count, int64_t downloadedFiles);

protected:
    void loadView() override;

private:
    void layoutScreen();

    Orvex::RefPtr<Orvex::Label> m_lblTitle;
    Orvex::RefPtr<Orvex::Label> m_lblProgress;
    Orvex::RefPtr<Orvex::Label> m_lblFile;
    Orvex::RefPtr<Orvex::ProgressView> m_progressView;
};
