#pragma once

#include "ui/ScrollViewDelegate.h"
#include "ui/ViewController.h"

namespace Orvex {
class Image;
class ImageView;
class ScrollView;
}

// The image viewer ("imageViewController" of the "Utility" storyboard): one image, aspect fit, zoomed
// by the scroll view; a double tap zooms to the maximum around the tap, or back to 1.
class KPImageViewController final : public Orvex::ViewController, public Orvex::ScrollViewDelegate {
    ORVEX_OBJECT(KPImageViewController, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "imageViewController";
    static Orvex::RefPtr<KPImageViewController> newInstance();

    KPImageViewController();
    ~KPImageViewController() override;

    Orvex::RefPtr<Orvex::Image> image() const;
    void setImage(Orvex::RefPtr<Orvex::Image>);
    Orvex::RefPtr<Orvex::ScrollView> scrollView();
    // The zoom of a double tap at the point, in the scroll view's coordinates.
    void doubleTap(Orvex::Point);

    Orvex::RefPtr<Orvex::View> viewForZoomingInScrollView(Orvex::ScrollView&) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void showImage();

    Orvex::RefPtr<Orvex::Image> m_image;
    Orvex::RefPtr<Orvex::ScrollView> m_scrollView;
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
};
