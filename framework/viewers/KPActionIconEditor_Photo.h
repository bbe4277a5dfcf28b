#pragma once

#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "viewers/KPActionIconEditor_PhotoDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "runtime/WeakPtr.h"
#include "ui/ScrollViewDelegate.h"
#include "ui/ViewController.h"
#include <optional>

class KPAction;
class KPPhotoActionIcon;
class KPViewFinder;
namespace Orvex {
class BarButtonItem;
class Image;
class ImageView;
class Label;
class ScrollView;
}

// The photo icon editor ("editContactIconEntry"): the person moves and scales a picture under a rounded
// square, and the square becomes the picture of a photo icon or a contact icon, stored under the
// action's uid. The picture comes from the contact, the icon itself, the pasteboard, the camera or the
// photo library. The screen does not close itself: its delegate does.
class KPActionIconEditor_Photo final : public Orvex::ViewController
    , public Orvex::ScrollViewDelegate
    , public KPCameraPickerControllerDelegate
    , public KPPhotoPickerControllerDelegate {
    ORVEX_OBJECT(KPActionIconEditor_Photo, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "editContactIconEntry";
    static Orvex::RefPtr<KPActionIconEditor_Photo> newInstance();
    // Pasted and picked pictures are reduced to fit this box.
    static constexpr double pictureBox = 360;

    KPActionIconEditor_Photo();
    ~KPActionIconEditor_Photo() override;

    // The part of a picture under the finder square, in the picture's points: the picture fitted into
    // the scroll view's bounds, zoomed and scrolled.
    static Orvex::Rect cropRect(Orvex::Size picture, Orvex::Size scrollBounds, double zoomScale, Orvex::Rect finder,
        Orvex::Point contentOffset, double scrollOriginY);

    Orvex::RefPtr<KPAction> action() const { return m_action.strongRef(); }
    void setAction(const Orvex::RefPtr<KPAction>& action) { m_action = Orvex::WeakPtr<KPAction>(action); }
    Orvex::RefPtr<KPPhotoActionIcon> iconEntry() const { return m_iconEntry; }
    void setIconEntry(Orvex::RefPtr<KPPhotoActionIcon>);
    KPActionIconEditor_PhotoDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPActionIconEditor_PhotoDelegate* delegate) { m_delegate.set(delegate); }
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool flag) { m_mandatory = flag; }
    const Orvex::String& contactVariable() const { return m_contactVariable; }
    // Also the variable of a contact icon entry.
    void setContactVariable(const Orvex::String&);
    Orvex::RefPtr<Orvex::Image> contactImage() const { return m_contactImage; }
    void setContactImage(Orvex::RefPtr<Orvex::Image> image) { m_contactImage = std::move(image); }

    Orvex::RefPtr<Orvex::ScrollView> scrollView();
    Orvex::RefPtr<KPViewFinder> viewFinder();
    Orvex::RefPtr<Orvex::BarButtonItem> btnSave();
    Orvex::RefPtr<Orvex::Label> subtitleLabel();
    Orvex::RefPtr<Orvex::Image> picture() const { return m_picture; }

    // A new picture, unzoomed.
    void setImage(Orvex::RefPtr<Orvex::Image>);
    // The image under the finder square; null without a picture.
    Orvex::RefPtr<Orvex::Image> scaledAndCroppedImage();
    bool canClose();
    void toForm();
    void fromForm();

    void doSave();
    void doCancel();
    void doPaste();
    // The camera's or the library's picture, reduced like a pasted one.
    void doTakePhoto();
    void doChoosePhoto();
    void doubleTap(Orvex::Point);
    Orvex::RefPtr<Orvex::BarButtonItem> btnTakePhoto();
    Orvex::RefPtr<Orvex::BarButtonItem> btnChoosePhoto();

    void cameraPickerFinished(KPCameraPickerController&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::RefPtr<Orvex::Dictionary>& metadata) override;
    void cameraPickerCancelled(KPCameraPickerController&) override { }
    void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) override;
    void photoPickerCancelled(KPPhotoPickerController&) override { }

    Orvex::RefPtr<Orvex::View> viewForZoomingInScrollView(Orvex::ScrollView&) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void layout();
    bool isContactIcon() const;

    Orvex::WeakPtr<KPAction> m_action;
    Orvex::RefPtr<KPPhotoActionIcon> m_iconEntry;
    KPStrongDelegate<KPActionIconEditor_PhotoDelegate> m_delegate;
    bool m_mandatory { false };
    Orvex::String m_contactVariable;
    Orvex::RefPtr<Orvex::Image> m_contactImage;
    Orvex::RefPtr<Orvex::Image> m_picture;
    Orvex::RefPtr<KPActionIcon> m_result;
    Orvex::RefPtr<Orvex::ScrollView> m_scrollView;
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
    Orvex::RefPtr<KPViewFinder> m_viewFinder;
    Orvex::RefPtr<Orvex::Label> m_titleLabel;
    Orvex::RefPtr<Orvex::Label> m_subtitleLabel;
    Orvex::RefPtr<Orvex::BarButtonItem> m_saveButton;
    Orvex::RefPtr<Orvex::BarButtonItem> m_cameraButton;
    Orvex::RefPtr<Orvex::BarButtonItem> m_libraryButton;
    bool m_needsFill { true };
};
