/*
 * Implements scrolling by moving the origin of the view's bounds. Offsets set in code are clamped
 * and offsets from a finger may overshoot, but both end in one function that changes the bounds
 * and tells the listeners. A drag remembers its starting offset, follows the finger from there,
 * and on release works out a resting place that the delegate may change before the content jumps
 * to it. Zooming transforms the delegate's view, resizes the content to match, and clamps the
 * offset again.
 */
#include "ui/ScrollView.h"

#include "runtime/ClassBuilder.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ViewAnimation.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ScrollView, "UIScrollView")

namespace {

// How far content coasts after a drag, in seconds of the release speed: the distance at which the
// platform's normal deceleration (0.998 per millisecond) comes to rest.
constexpr double coastingSeconds = 0.998 / (1 - 0.998) / 1000;

// A page size of zero or less returns the offset unchanged, which also avoids dividing by zero.
double snapToPage(double offset, double start, double page, double maximum)
{
    if (page <= 0)
        return offset;
    // At most one page from where the drag began, as a flick turns one page.
    double startPage = std::round(start / page);
    // With pages of 320 and a drag begun at 320, a projected offset of 900 rounds to page 3, is
    // held to page 2, and gives 640.
    double target = std::clamp(std::round(offset / page), startPage - 1, startPage + 1);
    return std::min(maximum, std::max(0.0, target * page));
}

}

ScrollView::ScrollView() : ScrollView(Rect {})
{
}

ScrollView::ScrollView(Rect frame) : View(frame)
{
    // The callback captures a plain pointer because the view owns the recognizer; a counted
    // reference would make a cycle that keeps both alive.
    m_pan = make<PanGestureRecognizer>([this](GestureRecognizer&) { handlePan(); });
    addGestureRecognizer(m_pan);
}

ScrollView::~ScrollView() = default;

PanGestureRecognizer& ScrollView::panGestureRecognizer()
{
    return *m_pan;
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_isScrollEnabled = enabled;
    // Stops only the finger: setting the offset in code still works.
    m_pan->setEnabled(enabled);
}

EdgeInsets ScrollView::adjustedContentInset() const
{
    if (m_adjustmentBehavior == ContentInsetAdjustmentBehavior::Never)
        return m_contentInset;
    EdgeInsets safe = safeAreaInsets();
    return { m_contentInset.top + safe.top, m_contentInset.left + safe.left, m_contentInset.bottom + safe.bottom,
        m_contentInset.right + safe.right };
}

Point ScrollView::minimumContentOffset() const
{
    EdgeInsets inset = adjustedContentInset();
    return { -inset.left, -inset.top };
}

Point ScrollView::maximumContentOffset() const
{
    EdgeInsets inset = adjustedContentInset();
    Size visible = bounds().size;
    // Content smaller than the view would put the maximum below the minimum, which std::clamp does
    // not allow, so the minimum is the floor. With a top inset of 20, no bottom inset and 600
    // visible, content 1000 high gives 400, while content 300 high gives -20 and cannot scroll.
    return { std::max(-inset.left, m_contentSize.width + inset.right - visible.width),
        std::max(-inset.top, m_contentSize.height + inset.bottom - visible.height) };
}

void ScrollView::setContentOffset(Point offset)
{
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    applyContentOffset({ std::clamp(offset.x, minimum.x, maximum.x), std::clamp(offset.y, minimum.y, maximum.y) });
}

void ScrollView::setDraggedContentOffset(Point offset)
{
    // A finger pulls the content past the edges of an axis that always bounces; letting go brings it back.
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    // Each axis is decided by itself. Pulling down 50 from offset 0 gives -50 if the vertical axis
    // may bounce, and stays at 0 otherwise.
    if (!m_bounces || !m_alwaysBounceHorizontal)
        offset.x = std::clamp(offset.x, minimum.x, maximum.x);
    if (!m_bounces || !m_alwaysBounceVertical)
        offset.y = std::clamp(offset.y, minimum.y, maximum.y);
    applyContentOffset(offset);
}

void ScrollView::applyContentOffset(Point offset)
{
    // An unchanged offset tells nobody, so a listener that sets the same offset again does not
    // start a loop.
    if (offset == contentOffset())
        return;
    setBounds({ offset, bounds().size });
    setNeedsLayout();
    // Any of the callbacks below may drop the last outside reference to this view.
    RefPtr<ScrollView> protect(this);
    didScroll();
    if (m_delegate)
        m_delegate->scrollViewDidScroll(*this);
    if (scrolled)
        scrolled(*this);
    // Told from a copy, so that an observer may remove itself while it is told.
    auto observers = m_scrollObservers;
    // Because of the copy, an observer removed by an earlier one during this pass is still told
    // this once.
    for (auto& observer : observers)
        observer.second(*this);
}

uint64_t ScrollView::addScrollObserver(std::function<void(ScrollView&)> observer)
{
    uint64_t token = m_nextScrollObserver++;
    m_scrollObservers.emplace_back(token, std::move(observer));
    return token;
}

void ScrollView::removeScrollObserver(uint64_t token)
{
    std::erase_if(m_scrollObservers, [token](const auto& observer) { return observer.first == token; });
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    setContentOffset(offset);
    if (!animated)
        return;
    RefPtr<ScrollView> protect(this);
    // The offset has already moved; the empty animation only delivers the end notice, even when
    // the offset did not change. Its callback keeps the view alive until then.
    ViewAnimation::animate(0, {}, [protect](bool) {
        if (protect->m_delegate)
            protect->m_delegate->scrollViewDidEndScrollingAnimation(*protect);
    });
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated)
{
    Point offset = contentOffset();
    Size visible = bounds().size;
    // An edge already in view leaves its axis alone. At offset 0 with 600 visible, a rectangle
    // from 700 to 750 scrolls to 150, just enough to show its bottom.
    if (rect.origin.y < offset.y)
        offset.y = rect.origin.y;
    else if (rect.origin.y + rect.size.height > offset.y + visible.height)
        offset.y = rect.origin.y + rect.size.height - visible.height;
    if (rect.origin.x < offset.x)
        offset.x = rect.origin.x;
    else if (rect.origin.x + rect.size.width > offset.x + visible.width)
        offset.x = rect.origin.x + rect.size.width - visible.width;
    setContentOffset(offset, animated);
}

void ScrollView::beginDragging()
{
    m_isDragging = true;
    m_dragStartOffset = contentOffset();
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(*this);
}

void ScrollView::endDragging(Point velocity)
{
    RefPtr<ScrollView> protect(this);
    Point offset = contentOffset();
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    // A release at 1000 points per second coasts 499 points, cut off at the edges. The clamp also
    // brings back overshoot: let go at -50 without speed and with no insets, the target is 0.
    Point target { std::clamp(offset.x + velocity.x * coastingSeconds, minimum.x, maximum.x),
        std::clamp(offset.y + velocity.y * coastingSeconds, minimum.y, maximum.y) };
    if (m_isPagingEnabled) {
        Size page = bounds().size;
        target = { snapToPage(target.x, m_dragStartOffset.x, page.width, maximum.x),
            snapToPage(target.y, m_dragStartOffset.y, page.height, maximum.y) };
    }
    // The target is passed by reference, so whether the content still has to move is decided only
    // after the delegate has had its say.
    if (m_delegate)
        m_delegate->scrollViewWillEndDragging(*this, velocity, target);
    // Cleared before the delegate hears that the drag ended, so that it sees a view no longer
    // dragging.
    m_isDragging = false;
    bool willDecelerate = target != offset;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate)
        return;
    setContentOffset(target);
    if (m_delegate)
        m_delegate->scrollViewDidEndDecelerating(*this);
}

void ScrollView::dragBy(Point distance, Point velocity)
{
    if (!m_isScrollEnabled)
        return;
    RefPtr<ScrollView> protect(this);
    beginDragging();
    setDraggedContentOffset({ m_dragStartOffset.x - distance.x, m_dragStartOffset.y - distance.y });
    // The content follows the finger, so it scrolls against the finger's direction.
    endDragging({ -velocity.x, -velocity.y });
}

void ScrollView::handlePan()
{
    switch (m_pan->state()) {
    case GestureRecognizer::State::Began:
        beginDragging();
        // The movement that made the recognizer begin is applied at once, not at the next change.
        [[fallthrough]];
    case GestureRecognizer::State::Changed: {
        Point moved = m_pan->translationInView(nullptr);
        // The translation is taken from the drag's starting offset, not the current one, so
        // repeated changes do not add up twice.
        setDraggedContentOffset({ m_dragStartOffset.x - moved.x, m_dragStartOffset.y - moved.y });
        break;
    }
    case GestureRecognizer::State::Ended: {
        Point velocity = m_pan->velocityInView(nullptr);
        endDragging({ -velocity.x, -velocity.y });
        break;
    }
    case GestureRecognizer::State::Cancelled:
        // Ends without speed, so the content does not coast but still settles within its edges or
        // on a page.
        endDragging({});
        break;
    default:
        break;
    }
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    RefPtr<View> zooming = m_delegate ? m_delegate->viewForZoomingInScrollView(*this) : nullptr;
    if (!zooming)
        return;
    // A maximum set below the minimum is raised to it, which keeps the range valid for std::clamp.
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    // The bounds are not affected by the transform, so repeated zooming does not compound. A 200
    // by 100 view at scale 2 gets its centre at (200, 100) and a content size of 400 by 200.
    Size unzoomed = zooming->bounds().size;
    m_zoomScale = scale;
    zooming->setTransform(AffineTransform::scale(scale, scale));
    // Scaled about its top left corner, so that the content starts at the origin.
    zooming->setCenter({ unzoomed.width * scale / 2, unzoomed.height * scale / 2 });
    m_contentSize = { unzoomed.width * scale, unzoomed.height * scale };
    // Must follow the new content size, which sets the range: zooming out can leave the old offset
    // beyond the end.
    setContentOffset(contentOffset(), animated);
    setNeedsDisplay();
    m_delegate->scrollViewDidZoom(*this);
}

void ScrollView::zoomToRect(Rect rect, bool animated)
{
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    Size visible = bounds().size;
    // The smaller ratio keeps the whole rectangle in view: 100 by 100 in 300 by 600 asks for scale
    // 3, not 6.
    setZoomScale(std::min(visible.width / rect.size.width, visible.height / rect.size.height), animated);
    // Uses the scale actually reached: if 3 was limited to 2, a rectangle at x 50 scrolls to 100.
    setContentOffset({ rect.origin.x * m_zoomScale, rect.origin.y * m_zoomScale }, animated);
}

} // namespace Orvex
