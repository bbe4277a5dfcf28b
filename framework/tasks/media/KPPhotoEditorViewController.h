#pragma once

#include "image/PhotoEffects.h"
#include "ui/ViewController.h"
#include "viewers/KPStrongDelegate.h"
#include <vector>

namespace Orvex {
class ImageView;
} // namespace Orvex
class KPPhotoEditorViewController;

class KPPhotoEditorViewControllerDelegate {
public:
    virtual ~KPPhotoEditorViewControllerDelegate() = default;
    virtual void photoEditorDidFinish(KPPhotoEditorViewController&, const Orvex::RefPtr<Orvex::Image>& edited) = 0;
    virtual void photoEditorDidCancel(KPPhotoEditorViewController&) = 0;
};

// The photo editor: quarter turns, a centred crop to an aspect and one of the photo filter's looks over
// one image, answered to the delegate as the edited image or a cancel. The screen does not close itself:
// its delegate does. Main thread only.
class KPPhotoEditorViewController final : public Orvex::ViewController {
    ORVEX_OBJECT(KPPhotoEditorViewController, Orvex::ViewController)
public:
    struct Aspect {
        const char* name;
        // Width over height; 0 keeps the image's own.
        double ratio;
    };
    static const std::vector<Aspect>& aspects();
    // The looks by name, in the order of `PhotoEffects::Effect`.
    static const std::vector<Orvex::String>& lookNames();

    static Orvex::RefPtr<KPPhotoEditorViewController> create(Orvex::RefPtr<Orvex::Image>, KPPhotoEditorViewControllerDelegate*);
    KPPhotoEditorViewController();
    ~KPPhotoEditorViewController() override;

    // The edit as one operation: turned clockwise by quarter turns, cut to the centred rectangle of the
    // ratio (0: uncut), then the look. Pixels are moved, never resampled; the scale stays.
    static Orvex::RefPtr<Orvex::Image> edit(const Orvex::Image&, int quarterTurns, double aspectRatio, Orvex::PhotoEffects::Effect);

    const Orvex::RefPtr<Orvex::Image>& image() const { return m_image; }
    int quarterTurns() const { return m_quarterTurns; }
    size_t aspectIndex() const { return m_aspectIndex; }
    Orvex::PhotoEffects::Effect look() const { return m_look; }
    // The image with the edits so far, full size.
    Orvex::RefPtr<Orvex::Image> editedImage() const;

    void rotateLeft();
    void rotateRight();
    void setAspectIndex(size_t);
    void setLook(Orvex::PhotoEffects::Effect);
    // The action sheets of the Crop and Filter buttons.
    void showAspects();
    void showLooks();

    void doDone();
    void doCancel();

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    // An action sheet of the names and Cancel; a tap calls the function with the name's index.
    void showChoices(const std::vector<Orvex::String>& names, void (*choose)(KPPhotoEditorViewController&, size_t));
    void updatePreview();

    Orvex::RefPtr<Orvex::Image> m_image;
    // The image reduced for the screen; the edits are shown on it and made on the full image at Done.
    Orvex::RefPtr<Orvex::Image> m_previewSource;
    KPStrongDelegate<KPPhotoEditorViewControllerDelegate> m_delegate;
    int m_quarterTurns { 0 };
    size_t m_aspectIndex { 0 };
    Orvex::PhotoEffects::Effect m_look { Orvex::PhotoEffects::Effect::None };
    bool m_answered { false };
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
};
