/*
 * Renders views to images, builds a blurred backdrop from such an image, and searches the view
 * tree upwards and downwards. Both image routes use the main screen's scale, but
 * convertViewToImage draws into a context of its own, whereas the thread-safe one asks the view
 * for a snapshot.
 */
#include "utilities/UIViewExtended.h"

#include "image/GraphicsContext.h"
#include "image/Screen.h"
#include "ui/Control.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"
#include <numbers>

using namespace Orvex;

namespace UIViewExtended {

RefPtr<Image> convertViewToImageThreadSafe(View& view)
{
    return view.snapshot(Screen::mainScale());
}

void setTranslucentBackgroundForView(View& receiver, View& other, bool isLight)
{
    // Without a snapshot the receiver keeps the background it has.
    RefPtr<Image> snapshot = convertViewToImageThreadSafe(other);
    if (!snapshot)
        return;
    Size size = snapshot->size();
    GraphicsContext context(size, snapshot->scale());
    context.drawImage(*snapshot, { {}, size });
    // The platform's light and dark effects: a wide blur under a whitish or blackish tint.
    context.blur({ {}, size }, isLight ? 30 : 20);
    context.setFillColor(*(isLight ? Color::create(1, 1, 1, 0.3) : Color::create(0.11, 0.11, 0.11, 0.73)));
    context.fillRect({ {}, size });
    receiver.setBackgroundPatternImage(context.takeImage());
}

RefPtr<Image> convertViewToImage(View& view)
{
    Rect rect = view.bounds();
    if (view.isKindOf(ScrollView::staticClass())) {
        Point offset = static_cast<ScrollView&>(view).contentOffset();
        rect.origin = { rect.origin.x - offset.x, rect.origin.y - offset.y };
    }
    return convertViewToImage(view, rect);
}

RefPtr<Image> convertViewToImage(View& view, const Rect& rect)
{
    view.layoutIfNeeded();
    GraphicsContext context(rect.size, Screen::mainScale(), view.isOpaque());
    if (!context.isValid())
        return nullptr;
    // The view drawn as in its superview, moved so that the rectangle's corner is the image's.
    Rect frame = view.frame();
    // With a rectangle at (10, 20), a frame at (50, 80) and bounds at (0, 0), the shift is (-60,
    // -100): the view's point (10, 20), drawn at (60, 100), lands on (0, 0).
    context.translate(-rect.origin.x - frame.origin.x + view.bounds().origin.x,
        -rect.origin.y - frame.origin.y + view.bounds().origin.y);
    view.render(context);
    return context.makeImage();
}

void removeAllSubViews(View& view)
{
    // This is a copy of the list, so taking views out of their superview does not disturb the
    // iteration.
    auto subviews = view.subviews();
    for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview)
        (*subview)->removeFromSuperview();
}

void enableControls(const std::vector<RefPtr<Control>>& controls, bool enabled)
{
    for (auto& control : controls) {
        if (control)
            control->setEnabled(enabled);
    }
}

RefPtr<View> superviewWithClass(const View& view, const ClassInfo& kind)
{
    for (RefPtr<View> superview = view.superview(); superview; superview = superview->superview()) {
        if (superview->isKindOf(kind))
            return superview;
    }
    return nullptr;
}

void rotate(View& view, double degrees)
{
    view.setTransform(AffineTransform::rotation(degrees / 180 * std::numbers::pi));
}

RefPtr<ViewController> findViewController(const View& view)
{
    // Starts at the view itself, unlike superviewWithClass, which starts one level up.
    for (RefPtr<View> each = const_cast<View*>(&view); each; each = each->superview()) {
        if (RefPtr<ViewController> controller = each->viewController())
            return controller;
    }
    return nullptr;
}

RefPtr<View> findSubview(const View& view, const SubviewTest& test)
{
    bool stop = false;
    for (auto& subview : view.subviews()) {
        // A match wins over the flag: a test that answers true and also sets stop still yields
        // this subview.
        if (test(*subview, stop))
            return subview;
        // The children of this subview stay unvisited too, and the null result lets the level
        // above go on with its next subview.
        if (stop)
            return nullptr;
        if (RefPtr<View> found = findSubview(*subview, test))
            return found;
    }
    return nullptr;
}

} // namespace UIViewExtended
