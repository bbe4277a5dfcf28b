/*
 * Lets the user place a picture under a square view finder by zooming and scrolling, then turns
 * the part inside the square into the icon. The picture comes from the icon entry when the page
 * first fills, or later from the pasteboard, the camera or the photo library. The scroll view's
 * zoom and offset are the working state; nothing of them reaches the entry until Save, which
 * crops, stores the image and hands the result to the delegate. Contact icons take the same path
 * but reopen at their stored zoom and offset, without the toolbar of picture sources.
 */
#include "viewers/KPActionIconEditor_Photo.h"

#include "viewers/KPViewFinder.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPContactActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPPhotoActionIcon.h"
#include "photos/PhotoAsset.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Pasteboard.h"
#include "ui/ScrollView.h"
#include "ui/TapGestureRecognizer.h"
#include "ui/ViewAnimation.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPViewerScreens.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIconEditor_Photo)

RefPtr<KPActionIconEditor_Photo> KPActionIconEditor_Photo::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPActionIconEditor_Photo>();
}

KPActionIconEditor_Photo::KPActionIconEditor_Photo() = default;
KPActionIconEditor_Photo::~KPActionIconEditor_Photo() = default;

// Converts the finder's square on screen into picture coordinates. The picture is fitted into the
// bounds, k being picture units per point, and the empty margins grow with the zoom. An 800 by 600
// picture in 400 by 800 bounds gives k = 2; at zoom 2 the margins are 0 and 500 and u is 1. A
// finder of 300 at (50, 200) with offset (100, 400) and scroll origin 0 then gives a 300 square at
// (150, 100). Bounds and zoom must be above zero, and the result is not clamped to the picture.
Rect KPActionIconEditor_Photo::cropRect(Size picture, Size bounds, double zoom, Rect finder, Point offset, double scrollOriginY)
{
    double k = std::max(picture.width / bounds.width, picture.height / bounds.height);
    double padX = zoom * (bounds.width - picture.width / k) / 2;
    double padY = zoom * (bounds.height - picture.height / k) / 2;
    double u = k / zoom;
    // Both sides use the finder's width, so the crop is square whatever the finder's height.
    return { { u * (finder.origin.x + offset.x - padX), u * (finder.origin.y + offset.y - scrollOriginY - padY) },
        { u * finder.size.width, u * finder.size.width } };
}

bool KPActionIconEditor_Photo::isContactIcon() const
{
    return m_iconEntry && Value(m_iconEntry).as<KPContactActionIcon>();
}

// Only stores the entry. The page shows it when toForm runs, so it should be set before the page
// appears.
void KPActionIconEditor_Photo::setIconEntry(RefPtr<KPPhotoActionIcon> entry)
{
    m_iconEntry = std::move(entry);
}

// The variable is kept here and passed on to the present entry if that is a contact icon. Set the
// entry first, because setIconEntry does not pass on a variable stored earlier.
void KPActionIconEditor_Photo::setContactVariable(const String& variable)
{
    m_contactVariable = variable;
    if (auto* contact = Value(m_iconEntry).as<KPContactActionIcon>())
        contact->setVariable(variable);
}

void KPActionIconEditor_Photo::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPActionIconEditor_Photo::layout));
    screen->setBackgroundColor(Color::create(0, 0, 0));
    m_scrollView = make<ScrollView>();
    m_scrollView->setAccessibilityIdentifier("scrollView");
    m_scrollView->setDelegate(this);
    m_scrollView->setMinimumZoomScale(1);
    m_scrollView->setMaximumZoomScale(5);
    m_scrollView->setClipsToBounds(true);
    // The scroll view owns the recognizer and this page owns the scroll view, so a strong capture
    // would keep all of them alive in a circle.
    WeakPtr<KPActionIconEditor_Photo> weak { RefPtr<KPActionIconEditor_Photo>(this) };
    m_scrollView->addGestureRecognizer(make<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        if (auto self = weak.strongRef())
            self->doubleTap(recognizer.locationInView(self->m_scrollView.get()));
    }, 2));
    screen->addSubview(m_scrollView);
    m_viewFinder = make<KPViewFinder>();
    // Added after the scroll view so that the finder is drawn over the picture. The image view
    // itself is made later, by toForm or setImage, whichever runs first.
    screen->addSubview(m_viewFinder);
    m_titleLabel = make<Label>();
    m_titleLabel->setText("Move and Scale Photo");
    m_titleLabel->setTextColor(Color::create(0.83, 0.83, 0.83));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    screen->addSubview(m_titleLabel);
    m_subtitleLabel = make<Label>();
    m_subtitleLabel->setTextColor(Color::create(1, 1, 1));
    m_subtitleLabel->setTextAlignment(TextAlignment::Center);
    screen->addSubview(m_subtitleLabel);
    setView(screen);

    m_saveButton = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPActionIconEditor_Photo::doSave));
    m_saveButton->setAccessibilityIdentifier("save");
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPActionIconEditor_Photo::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setRightBarButtonItem(m_saveButton);
    navigationItem().setLeftBarButtonItem(cancel);
    auto paste = BarButtonItem::withTitle("Paste", BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPActionIconEditor_Photo::doPaste));
    paste->setAccessibilityIdentifier("paste");
    m_cameraButton = BarButtonItem::withTitle("Camera", BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPActionIconEditor_Photo::doTakePhoto));
    m_cameraButton->setAccessibilityIdentifier("btnTakePhoto");
    m_libraryButton = BarButtonItem::withTitle("Photos", BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPActionIconEditor_Photo::doChoosePhoto));
    m_libraryButton->setAccessibilityIdentifier("btnChoosePhoto");
    setToolbarItems({ paste, m_cameraButton, m_libraryButton });
}

void KPActionIconEditor_Photo::layout()
{
    Rect bounds = view()->bounds();
    // The scroll view is resized only at zoom 1. Doing so while zoomed would reset the content
    // size and the picture's frame under the user's chosen position.
    if (m_scrollView->zoomScale() == 1 && m_scrollView->frame() != bounds) {
        m_scrollView->setFrame(bounds);
        m_scrollView->setContentSize(bounds.size);
        if (m_imageView)
            m_imageView->setFrame(m_scrollView->bounds());
    }
    // The finder follows the scroll view's frame rather than the page's, so both keep the same
    // origin and the crop still matches what the square shows, even when a zoomed scroll view kept
    // its old frame.
    m_viewFinder->setFrame(m_scrollView->frame());
    m_viewFinder->setNeedsDisplay();
    m_titleLabel->setFrame({ { 0, 20 }, { bounds.size.width, 20 } });
    m_subtitleLabel->setFrame({ { 0, 44 }, { bounds.size.width, 20 } });
}

// This accessor and the similar ones below load the view first, since the members they return are
// created in loadView.
RefPtr<ScrollView> KPActionIconEditor_Photo::scrollView()
{
    view();
    return m_scrollView;
}

RefPtr<KPViewFinder> KPActionIconEditor_Photo::viewFinder()
{
    view();
    return m_viewFinder;
}

RefPtr<BarButtonItem> KPActionIconEditor_Photo::btnSave()
{
    view();
    return m_saveButton;
}

RefPtr<Label> KPActionIconEditor_Photo::subtitleLabel()
{
    view();
    return m_subtitleLabel;
}

void KPActionIconEditor_Photo::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    view();
    // A pushed page drops the Cancel button that loadView put on the left.
    if (KPViewerScreens::isPushed(*this))
        navigationItem().setLeftBarButtonItems({});
    // The toolbar holds Paste, Camera and Photos, which are not offered for a contact icon.
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(isContactIcon());
    m_cameraButton->setEnabled(KPCameraPickerController::isCameraAvailable());
}

void KPActionIconEditor_Photo::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Filling waits 100 milliseconds after the page appears. The weak reference lets the page go
    // away in that time, and then nothing is filled.
    WeakPtr<KPActionIconEditor_Photo> weak { RefPtr<KPActionIconEditor_Photo>(this) };
    RunLoop::main().postAfter(std::chrono::milliseconds(100), [weak] {
        if (auto self = weak.strongRef())
            self->toForm();
    });
}

void KPActionIconEditor_Photo::toForm()
{
    // Fills the page once, so coming back from a picker does not replace a newly chosen picture
    // with the old one. Without an entry the flag stays set, and a later appearance can still fill
    // the page.
    if (!m_needsFill || !m_iconEntry)
        return;
    m_needsFill = false;
    // The picture's frame is taken from the scroll view's bounds, which must be up to date by
    // then.
    view()->layoutIfNeeded();
    bool contact = isContactIcon();
    setTitle(contact ? "Contact Icon" : "Photo Icon");
    if (auto navigation = navigationController(); navigation && contact)
        navigation->setToolbarHidden(true);
    // The first picture found wins: the contact's image, then the entry's image for the action,
    // then the entry's current icon.
    RefPtr<Image> picture = m_contactImage;
    if (!picture)
        picture = m_iconEntry->imageForAction(Value(action()));
    if (!picture)
        picture = m_iconEntry->icon();
    m_subtitleLabel->setText(m_iconEntry->title());
    // A contact icon can be saved without a picture; a photo icon needs one.
    m_saveButton->setEnabled(contact || picture);
    m_picture = picture;
    // The block captures locals by reference, so it relies on animate running it before returning.
    ViewAnimation::animate(0.2, [&] {
        if (!m_imageView) {
            m_imageView = make<ImageView>();
            m_imageView->setAccessibilityIdentifier("picture");
            m_scrollView->addSubview(m_imageView);
        }
        m_imageView->setContentMode(ContentMode::ScaleAspectFit);
        m_imageView->setImage(picture);
        m_imageView->setFrame(m_scrollView->bounds());
        if (contact) {
            // A stored scale of 0 or less counts as 1. The zoom is set before the offset because
            // fromForm recorded the offset against the zoomed content.
            m_scrollView->setZoomScale(m_iconEntry->scale() > 0 ? m_iconEntry->scale() : 1, false);
            m_scrollView->setContentOffset(m_iconEntry->offset(), false);
        }
    });
}

// Shows a new picture from a clean start. Zoom, offset and content size go back to their initial
// values before the frame is set, since the position chosen for the previous picture means nothing
// for this one.
void KPActionIconEditor_Photo::setImage(RefPtr<Image> image)
{
    view()->layoutIfNeeded();
    m_scrollView->setZoomScale(1, false);
    m_scrollView->setContentOffset({ 0, 0 }, false);
    m_scrollView->setContentSize(m_scrollView->bounds().size);
    if (!m_imageView) {
        m_imageView = make<ImageView>();
        m_imageView->setAccessibilityIdentifier("picture");
        m_scrollView->addSubview(m_imageView);
    }
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    m_imageView->setImage(image);
    m_imageView->setFrame(m_scrollView->bounds());
    m_picture = image;
    // An image without an area does not enable Save. The button is only ever switched on here, so
    // a null image leaves it as it was.
    if (image && image->size().width > 0 && image->size().height > 0)
        m_saveButton->setEnabled(true);
}

// Gives null without a picture or while the scroll view has no area. The second test also guards
// the divisions in cropRect.
RefPtr<Image> KPActionIconEditor_Photo::scaledAndCroppedImage()
{
    if (!m_picture)
        return nullptr;
    view()->layoutIfNeeded();
    Size bounds = m_scrollView->bounds().size;
    if (bounds.width <= 0 || bounds.height <= 0)
        return nullptr;
    // The finder's frame and the scroll offset are in screen points; cropRect turns them into
    // picture coordinates.
    Rect crop = cropRect(m_picture->size(), bounds, m_scrollView->zoomScale(), m_viewFinder->viewFinderFrame(),
        m_scrollView->contentOffset(), m_scrollView->frame().origin.y);
    return UIImageExtended::cropImage(*m_picture, crop);
}

// Refuses only when a picture is mandatory and there is none.
bool KPActionIconEditor_Photo::canClose()
{
    return !(m_mandatory && !m_picture);
}

void KPActionIconEditor_Photo::fromForm()
{
    // Cleared first so that a result from an earlier save cannot survive.
    m_result = nullptr;
    RefPtr<KPAction> owner = action();
    RefPtr<Image> crop = scaledAndCroppedImage();
    if (crop && m_iconEntry) {
        // The file is named after the action, so a uid of "A1" gives "A1.png"; without an action
        // the name is "icon.png".
        String name = (owner ? owner->uid() : String("icon")) + ".png";
        KPIconDataSource::storeIcon(*crop, name, m_iconEntry->type());
        // Zoom and offset are kept with the entry so that toForm can restore the position of a
        // contact icon.
        m_iconEntry->setScale(static_cast<float>(m_scrollView->zoomScale()));
        m_iconEntry->setOffset(m_scrollView->contentOffset());
        m_iconEntry->setFileName(name);
        m_iconEntry->setIcon(crop);
        // The result is the entry itself, changed in place, not a copy.
        m_result = m_iconEntry;
        return;
    }
    // Without a crop the entry supplies an empty icon as the result, and with no entry the result
    // is null.
    m_result = m_iconEntry ? m_iconEntry->emptyActionIcon() : nullptr;
}

// Does nothing while canClose refuses. Otherwise the result is built before the delegate is looked
// up and told; closing the page is not done here.
void KPActionIconEditor_Photo::doSave()
{
    if (!canClose())
        return;
    fromForm();
    if (auto* delegate = m_delegate.get())
        delegate->photoIconEntryEditorIconChosen(*this, m_result);
}

// Zoom, offset and picture are written to the entry only in fromForm, so cancelling leaves those
// values as they were.
void KPActionIconEditor_Photo::doCancel()
{
    if (auto* delegate = m_delegate.get())
        delegate->photoIconEntryEditorCancelled(*this);
}

void KPActionIconEditor_Photo::doPaste()
{
    RefPtr<Image> pasted = Pasteboard::generalPasteboard()->image();
    if (!pasted)
        return;
    // Pasted, photographed and picked pictures are all resized to fit the same square box before
    // they are shown, and the crop is later taken from that resized picture.
    setImage(UIImageExtended::resizeImageToFitSize(pasted, { pictureBox, pictureBox }, 1));
}

void KPActionIconEditor_Photo::doTakePhoto()
{
    KPViewerScreens::showCamera(this, this);
}

void KPActionIconEditor_Photo::doChoosePhoto()
{
    KPViewerScreens::showPhotoPicker(this, this);
}

void KPActionIconEditor_Photo::cameraPickerFinished(KPCameraPickerController&, const RefPtr<Image>& picture, const RefPtr<Dictionary>&)
{
    // A null picture keeps the one already shown, with its zoom and offset.
    if (picture)
        setImage(UIImageExtended::resizeImageToFitSize(picture, { pictureBox, pictureBox }, 1));
}

void KPActionIconEditor_Photo::photoPickerFinished(KPPhotoPickerController&, const std::vector<RefPtr<PhotoAsset>>& picked)
{
    // An empty choice changes nothing. Of several picked photos only the first is used, and only
    // if its picture can be obtained.
    if (picked.empty())
        return;
    if (RefPtr<Image> picture = KPViewerScreens::pickedPicture(*picked.front()))
        setImage(UIImageExtended::resizeImageToFitSize(picture, { pictureBox, pictureBox }, 1));
}

RefPtr<BarButtonItem> KPActionIconEditor_Photo::btnTakePhoto()
{
    view();
    return m_cameraButton;
}

RefPtr<BarButtonItem> KPActionIconEditor_Photo::btnChoosePhoto()
{
    view();
    return m_libraryButton;
}

void KPActionIconEditor_Photo::doubleTap(Point point)
{
    // The zoom works from the scroll view's frame, so pending layout is finished first. The point
    // is in the scroll view's own coordinates.
    view()->layoutIfNeeded();
    KPViewerScreens::zoomForDoubleTap(*m_scrollView, point, m_scrollView->frame().size);
}

// The scroll view asks for this view when zooming. It is null until toForm or setImage has created
// the image view, so there is nothing to zoom before that.
RefPtr<View> KPActionIconEditor_Photo::viewForZoomingInScrollView(ScrollView&)
{
    return m_imageView;
}
