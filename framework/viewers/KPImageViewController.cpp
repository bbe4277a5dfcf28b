/*
 * Shows one image in a scroll view that zooms from 1 to 4. The image may be set before or after
 * the view loads: setImage stores it, and whichever of setImage and loadView runs second calls
 * showImage, which creates the image view on first use. While the zoom is 1, the root view's
 * layout callback keeps both views at full size.
 */
#include "viewers/KPImageViewController.h"

#include "viewers/KPViewerScreens.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/SystemColors.h"
#include "ui/TapGestureRecognizer.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPImageViewController)

RefPtr<KPImageViewController> KPImageViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPImageViewController>();
}

KPImageViewController::KPImageViewController() = default;
KPImageViewController::~KPImageViewController() = default;

RefPtr<Image> KPImageViewController::image() const
{
    return m_image;
}

RefPtr<ScrollView> KPImageViewController::scrollView()
{
    // Loading the view creates m_scrollView; without this call the result would be null before the
    // first display.
    view();
    return m_scrollView;
}

void KPImageViewController::loadView()
{
    // Frames are refitted only at zoom 1, because a zoomed image view is larger than the scroll
    // view's bounds and refitting would undo that. The pointer is weak since the controller holds
    // the view that holds this callback; a strong one would keep both alive.
    auto screen = make<KPControllerRootView>([weak = WeakPtr<KPImageViewController>(RefPtr<KPImageViewController>(this))] {
        if (auto self = weak.strongRef(); self && self->m_scrollView && self->m_scrollView->zoomScale() == 1) {
            self->m_scrollView->setFrame(self->view()->bounds());
            if (self->m_imageView)
                self->m_imageView->setFrame(self->m_scrollView->bounds());
        }
    });
    screen->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_scrollView = make<ScrollView>();
    m_scrollView->setAccessibilityIdentifier("scrollView");
    m_scrollView->setDelegate(this);
    m_scrollView->setMinimumZoomScale(1);
    m_scrollView->setMaximumZoomScale(4);
    WeakPtr<KPImageViewController> weak { RefPtr<KPImageViewController>(this) };
    auto tap = make<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
        if (auto self = weak.strongRef())
            self->doubleTap(recognizer.locationInView(self->m_scrollView.get()));
    }, 2);
    m_scrollView->addGestureRecognizer(tap);
    screen->addSubview(m_scrollView);
    setView(screen);
    if (m_image)
        showImage();
}

void KPImageViewController::setImage(RefPtr<Image> image)
{
    m_image = std::move(image);
    if (isViewLoaded())
        showImage();
}

void KPImageViewController::showImage()
{
    if (!m_imageView) {
        m_imageView = make<ImageView>();
        m_imageView->setAccessibilityIdentifier("imageView");
        m_scrollView->addSubview(m_imageView);
    }
    // Zoom and offset are reset before the frame is set, so a new image doesn't start with the
    // magnification of the previous one and its frame is set at scale 1.
    m_scrollView->setZoomScale(1, false);
    m_scrollView->setContentOffset({ 0, 0 }, false);
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    m_imageView->setImage(m_image);
    m_imageView->setFrame(m_scrollView->bounds());
}

void KPImageViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true);
}

void KPImageViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Catches a screen that appears with an image to show but no image view, or one whose image is
    // gone.
    if (isViewLoaded() && m_image && (!m_imageView || !m_imageView->image()))
        showImage();
}

RefPtr<View> KPImageViewController::viewForZoomingInScrollView(ScrollView&)
{
    return m_imageView;
}

void KPImageViewController::doubleTap(Point point)
{
    KPViewerScreens::zoomForDoubleTap(*m_scrollView, point, m_scrollView->bounds().size);
}
