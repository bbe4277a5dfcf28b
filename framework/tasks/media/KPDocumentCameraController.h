#pragma once

#include "recognition/DocumentCamera.h"
#include "ui/ViewController.h"
#include <functional>
#include <memory>
#include <vector>

namespace Orvex {
class BarButtonItem;
class Image;
class ImageView;
class Label;
} // namespace Orvex
class KPCameraViewfinder;

// The document camera's viewfinder: the rear camera's live picture, a shutter that adds the picture on
// screen as the next page, the count of pages and the last one taken, "Save" (once there is a page)
// and "Cancel". A camera that cannot be opened shows why in place of the picture. The completion runs
// once, after the screen has closed, with the pictures as taken; the camera runs while it is shown.
// Main thread only.
class KPDocumentCameraController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPDocumentCameraController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "documentCameraController";
    static Orvex::RefPtr<KPDocumentCameraController> newInstance();

    KPDocumentCameraController();
    ~KPDocumentCameraController() override;

    void setCompletion(Orvex::DocumentCamera::Completion completion) { m_completion = std::move(completion); }
    const std::vector<Orvex::RefPtr<Orvex::Image>>& pages() const { return m_pages; }
    bool canTakePicture() const;
    // The picture on screen; null before the first.
    Orvex::RefPtr<Orvex::Image> shownPicture() const;
    // Adds the picture on screen as the next page.
    void takePicture();
    void save();
    void cancel();

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void layoutParts();
    void updateControls();
    void finish(Orvex::DocumentCamera::Outcome);

    Orvex::DocumentCamera::Completion m_completion;
    std::vector<Orvex::RefPtr<Orvex::Image>> m_pages;
    std::unique_ptr<KPCameraViewfinder> m_viewfinder;
    Orvex::RefPtr<Orvex::Label> m_pageCountLabel;
    Orvex::RefPtr<Orvex::ImageView> m_lastPageView;
    Orvex::RefPtr<Orvex::BarButtonItem> m_saveButton;
    bool m_finished { false };
};
