#pragma once

#include "ui/ViewController.h"

namespace Orvex {
class URL;
}

// The quick look of one local file: an image, text, or the text of a PDF, drawn by us, with a Done
// button; "Open" hands the file to the desktop's opener through the host support where it has one.
// Whoever shows it learns through `onDismiss` that it is gone. Main thread only.
class KPFilePreviewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPFilePreviewController, Orvex::ViewController)
public:
    KPFilePreviewController() = default;
    explicit KPFilePreviewController(Orvex::RefPtr<Orvex::URL> previewItemURL);

    Orvex::RefPtr<Orvex::URL> previewItemURL() const { return m_previewItemURL; }
    void setOnDismiss(Completion completion) { m_onDismiss = std::move(completion); }

    void done();
    void open();

protected:
    void loadView() override;

private:
    class PreviewView;
    Orvex::RefPtr<Orvex::URL> m_previewItemURL;
    Completion m_onDismiss;
};
