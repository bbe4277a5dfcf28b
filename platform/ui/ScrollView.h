#pragma once

#include "ui/ScrollViewDelegate.h"
#include "ui/View.h"
#include <functional>
#include <vector>

namespace Orvex {

class PanGestureRecognizer;

// A view whose content is larger than itself ("UIScrollView"): the content offset is the origin of
// its bounds, kept between zero and the content size less the visible size (plus the adjusted
// insets: the content inset and, unless told otherwise, the safe area). A person scrolls it with its
// own pan recognizer: the delegate hears the drag begin, every offset, the drag end with the resting
// place it may move (snapped to whole pages when paging), and the deceleration end; settling takes
// effect at once. Setting the offset in code scrolls without snapping. Zooming scales the delegate's
// zooming view between the minimum and maximum scale. `scrolled` is told after every change of the
// offset, like the delegate. The delegate is not owned. Main thread only.
class ScrollView : public View {
    ORVEX_OBJECT(ScrollView, View)
public:
    enum class ContentInsetAdjustmentBehavior : uint8_t { Automatic, Never };

    ScrollView();
    explicit ScrollView(Rect frame);
    ~ScrollView() override;

    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size) { m_contentSize = size; }
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets inset) { m_contentInset = inset; }
    ContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return m_adjustmentBehavior; }
    void setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior behavior) { m_adjustmentBehavior = behavior; }
    EdgeInsets adjustedContentInset() const;
    Point contentOffset() const { return bounds().origin; }
    // Clamped to the scrollable range.
    void setContentOffset(Point);
    // The same; an animated change tells `scrollViewDidEndScrollingAnimation` on the main loop.
    void setContentOffset(Point, bool animated);
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    bool isPagingEnabled() const { return m_isPagingEnabled; }
    void setPagingEnabled(bool enabled) { m_isPagingEnabled = enabled; }
    bool isScrollEnabled() const { return m_isScrollEnabled; }
    void setScrollEnabled(bool);
    // While a finger drags, the content of an axis that always bounces (and `bounces`) follows it past
    // its edges, and comes back within them when the finger lets go.
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounces) { m_alwaysBounceVertical = bounces; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounces) { m_alwaysBounceHorizontal = bounces; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    // Scrolls the least so that the rectangle (in content coordinates) is visible.
    void scrollRectToVisible(Rect, bool animated = false);

    PanGestureRecognizer& panGestureRecognizer();
    bool isDragging() const { return m_isDragging; }
    // A drag as a person makes it: begins, moves the content by the distance, and lets go at the speed.
    void dragBy(Point distance, Point velocity = {});

    double zoomScale() const { return m_zoomScale; }
    // Clamped between the minimum and the maximum; scales the zooming view about its top left corner.
    void setZoomScale(double, bool animated = false);
    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale) { m_minimumZoomScale = scale; }
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale) { m_maximumZoomScale = scale; }
    // Zooms so that the rectangle of the zooming view fills the bounds (within the scale limits).
    void zoomToRect(Rect, bool animated = false);

    std::function<void(ScrollView&)> scrolled;
    // Others that follow the offset (a navigation bar whose large title collapses as the content
    // scrolls), told after `scrolled`; the token that adding returns removes the observer.
    uint64_t addScrollObserver(std::function<void(ScrollView&)>);
    void removeScrollObserver(uint64_t token);

protected:
    virtual void didScroll() { }

private:
    void beginDragging();
    void endDragging(Point velocity);
    void handlePan();
    void setDraggedContentOffset(Point);
    void applyContentOffset(Point);

    ScrollViewDelegate* m_delegate { nullptr };
    std::vector<std::pair<uint64_t, std::function<void(ScrollView&)>>> m_scrollObservers;
    uint64_t m_nextScrollObserver { 1 };
    Size m_contentSize;
    EdgeInsets m_contentInset;
    ContentInsetAdjustmentBehavior m_adjustmentBehavior { ContentInsetAdjustmentBehavior::Automatic };
    bool m_isPagingEnabled { false };
    bool m_isScrollEnabled { true };
    bool m_bounces { true };
    bool m_alwaysBounceVertical { false };
    bool m_alwaysBounceHorizontal { false };
    bool m_showsHorizontalIndicator { true };
    bool m_showsVerticalIndicator { true };
    bool m_isDragging { false };
    Point m_dragStartOffset;
    RefPtr<PanGestureRecognizer> m_pan;
    double m_zoomScale { 1 };
    double m_minimumZoomScale { 1 };
    double m_maximumZoomScale { 1 };
};

} // namespace Orvex
