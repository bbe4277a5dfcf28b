#pragma once

#include "ui/ViewController.h"
#include <vector>

namespace Orvex {
class URL;
}

// The quick look of local files, one at a time: an image, text, or the text of a PDF, drawn by us, with
// a Done button; "Open" hands the file shown to the desktop's opener through the host support where it
// has one. Several files are one screen: the title counts them ("2 of 3") and the arrows step between
// them. Whoever shows it learns through `onDismiss` that it is gone. Main thread only.
class KPFilePreviewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPFilePreviewController, Orvex::ViewController)
public:
    KPFilePreviewController() = default;
    explicit KPFilePreviewController(Orvex::RefPtr<Orvex::URL> previewItemURL);
    explicit KPFilePreviewController(std::vector<Orvex::RefPtr<Orvex::URL>> previewItemURLs);

    // The file shown.
    Orvex::RefPtr<Orvex::URL> previewItemURL() const;
    size_t numberOfPreviewItems() const { return m_previewItemURLs.size(); }
    size_t currentPreviewItemIndex() const { return m_currentIndex; }
    // Shows the file at the index (within the files).
    void setCurrentPreviewItemIndex(size_t);
    void setOnDismiss(Completion completion) { m_onDismiss = std::move(completion); }

    void done();
    void open();
    void showPrevious();
    void showNext();

protected:
    void loadView() override;

private:
    class PreviewView;
    std::vector<Orvex::RefPtr<Orvex::URL>> m_previewItemURLs;
    size_t m_currentIndex { 0 };
    Completion m_onDismiss;
};
