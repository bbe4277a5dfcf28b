/*
 * Lays out a menu that fans out over a quarter circle from a bottom corner, in one or two rings
 * around a small anchor image. setExpanded resizes the view, builds or drops the disc behind the
 * items, empties the menu and then tells the delegate, so views added during that call stay.
 * layoutSubviews turns the order of the subviews into ring positions and derives the disc's radius
 * from the result. Touches track one view at a time: holding the anchor opens the menu
 * temporarily, and lifting the finger on the tracked view counts as a tap.
 */
#include "launcher/KPRadialMenu.h"

#include "image/Image.h"
#include "launcher/KPRadialMenuDelegate.h"
#include "loop/RunLoop.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "ui/BlurView.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/SplitViewController.h"
#include "ui/SystemColors.h"
#include "ui/ViewController.h"
#include "ui/Touch.h"
#include "ui/ViewAnimation.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRadialMenu)

namespace {

constexpr double anchorSide = 36;
// The inner ring's minimum radius when it is the only ring.
constexpr double singleRingRadius = 180;
constexpr double longPressSlop = 5;

bool radialMenuOnTablet()
{
    return DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
}

// The right and bottom edges are outside, so two frames that touch never both contain a point.
bool framesContain(const Rect& rect, Point point)
{
    return point.x >= rect.origin.x && point.y >= rect.origin.y && point.x < rect.origin.x + rect.size.width
        && point.y < rect.origin.y + rect.size.height;
}

} // namespace

KPRadialMenu::KPRadialMenu()
    : View(Rect { {}, { collapsedSide, collapsedSide } })
{
    // The disc is centered on a bottom corner, so three quarters of it lie outside this view and
    // must be cut off.
    setClipsToBounds(true);
}

KPRadialMenu::~KPRadialMenu() = default;

int32_t KPRadialMenu::maxMenuViews()
{
    const DeviceProfile& device = DeviceProfile::current();
    if (device.idiom == UserInterfaceIdiom::Pad)
        return 8;
    double height = device.screenSize.height;
    // The heights are compared exactly, so a screen taller than 736 points gets 7 as well.
    return height == 736 || (height == 667 && !device.isZoomed()) ? 8 : 7;
}

int32_t KPRadialMenu::cellDiameter()
{
    if (!radialMenuOnTablet())
        return 80;
    // A tablet's root screen is of the compact width class where it is too narrow for a split view's two
    // columns.
    RefPtr<ViewController> root = KPOrvexSupport::orvexSupport()->rootViewController();
    // A root that is missing or not loaded yet counts as width 0, which gives the full tablet cell
    // of 100.
    double width = root && root->isViewLoaded() ? root->view()->bounds().size.width : 0;
    return width > 0 && width < SplitViewController::minimumExpandedWidth ? 80 : 100;
}

int32_t KPRadialMenu::itemDiameter()
{
    int32_t cell = cellDiameter();
    if (!radialMenuOnTablet())
        return cell;
    double half = cell / 2;
    // The diagonal of a square with half the cell as its side, times 1.6: a cell of 100 gives 70.7
    // and then 113, a cell of 80 gives 90.
    return static_cast<int32_t>(std::sqrt(2 * half * half) * 1.6);
}

Size KPRadialMenu::sizeThatFits(Size) const
{
    if (!m_expanded)
        return { collapsedSide, collapsedSide };
    RefPtr<View> above = superview();
    return above ? above->bounds().size : bounds().size;
}

// Returns the square, measured from the menu's corner, that reaches the far edges of the subviews.
// In a right-aligned area of 390 by 800, a view at x 170 and y 610 reaches 220 across and 190 up,
// so the side is at least 220. It reads current frames, so the rings must be placed first.
Size KPRadialMenu::compactSizeThatFits(Size size) const
{
    if (!m_expanded)
        return { collapsedSide, collapsedSide };
    double side = 0;
    for (const auto& view : subviews()) {
        Rect frame = view->frame();
        double across = m_leftAligned ? frame.origin.x + frame.size.width : size.width - frame.origin.x;
        double up = size.height - frame.origin.y;
        side = std::max({ side, across, up });
    }
    side = std::min(side, DeviceProfile::current().screenSize.width);
    return { side, side };
}

size_t KPRadialMenu::menuViewCount() const
{
    return m_expanded ? subviews().size() : 0;
}

bool KPRadialMenu::isMenuView(const View& view) const
{
    return &view != m_anchorImageView.get();
}

RefPtr<View> KPRadialMenu::viewForPoint(Point point) const
{
    // The disc lies behind the items and would otherwise be found for points between them, or
    // ahead of an item. The anchor can be returned too, so callers compare against it.
    for (const auto& view : subviews()) {
        if (view.get() != m_backgroundDisc.get() && framesContain(view->frame(), point))
            return view;
    }
    return nullptr;
}

void KPRadialMenu::setAnchorImage(RefPtr<Image> image)
{
    // A null image takes the anchor view away; a later image then builds a new one, while
    // replacing one image by another keeps the view.
    if (!image && m_anchorImageView) {
        m_anchorImageView->removeFromSuperview();
        m_anchorImageView = nullptr;
    }
    m_anchorImage = std::move(image);
    if (!m_anchorImage)
        return;
    if (m_anchorImageView) {
        m_anchorImageView->setImage(m_anchorImage);
        return;
    }
    m_anchorImageView = make<ImageView>();
    m_anchorImageView->setImage(m_anchorImage);
    m_anchorImageView->setContentMode(ContentMode::Center);
    m_anchorImageView->setCornerRadius(anchorSide / 2);
    m_anchorImageView->setClipsToBounds(true);
    m_anchorImageView->setBackgroundColor(tintColor()->withAlpha(0.15));
    m_anchorImageView->setAccessibilityIdentifier("favoritesAnchor");
    addSubview(m_anchorImageView);
    setNeedsLayout();
}

void KPRadialMenu::expand()
{
    // Reached from the hold timer. The flag makes a tap on an item close the menu again, unlike a
    // menu opened by a tap on the anchor.
    m_expandedTemporarily = true;
    setExpanded(true);
}

void KPRadialMenu::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    // Set before sizeThatFits, which picks the collapsed or the full size by this flag.
    m_expanded = expanded;
    m_expandTimer.invalidate();
    Size size = sizeThatFits(bounds().size);
    if (expanded) {
        setAlpha(0);
        setFrame({ {}, { size.width, size.height - m_bottomLayoutGuide } });
        m_backgroundDisc = make<BlurView>(BlurView::Style::Light);
        m_backgroundDisc->setUserInteractionEnabled(false);
        m_backgroundDisc->setBorderColor(Color::create(1, 1, 1, 0.25));
        m_backgroundDisc->setBorderWidth(0.5);
        m_circleView = make<View>();
        m_circleView->setBackgroundColor(Color::create(0, 0, 0, 0.05));
        m_circleView->setClipsToBounds(true);
        m_circleView->setUserInteractionEnabled(false);
        m_backgroundDisc->addSubview(m_circleView);
        addSubview(m_backgroundDisc);
        setAlpha(1);
    } else {
        m_expandedTemporarily = false;
        if (m_backgroundDisc)
            m_backgroundDisc->removeFromSuperview();
        m_backgroundDisc = nullptr;
        m_circleView = nullptr;
        RefPtr<View> above = superview();
        Size outer = above ? above->bounds().size : Size {};
        double x = m_leftAligned ? 0 : outer.width - collapsedSide;
        setFrame({ { x, outer.height - collapsedSide - m_bottomLayoutGuide }, { collapsedSide, collapsedSide } });
        m_menuRadius = 0;
    }
    // Runs on opening and closing alike, and before the delegate call, which may fill the menu
    // with new items.
    removeAllSubViews();
    setNeedsLayout();
    if (m_delegate)
        m_delegate->radialMenuExpanded(*this, expanded);
}

void KPRadialMenu::removeAllSubViews()
{
    // Iterates over a copy, since removing a child changes the list of subviews.
    std::vector<RefPtr<View>> children = subviews();
    for (const auto& child : children)
        child->removeFromSuperview();
    // The disc goes back first, so that the anchor is in front of it.
    if (m_backgroundDisc)
        addSubview(m_backgroundDisc);
    if (m_anchorImageView)
        addSubview(m_anchorImageView);
}

// Places up to count views, starting at index, evenly over the quarter circle, and returns the
// radius from which the next ring starts. A minRadius of 0 means one and a half item diameters.
int32_t KPRadialMenu::layoutSubviewsFromIndex(const std::vector<RefPtr<View>>& views, size_t index, size_t count, double minRadius)
{
    double diameter = itemDiameter();
    double radius = minRadius != 0 ? minRadius : 1.5 * diameter;
    // The radius whose quarter arc holds the items with 10 points around each. Three items of 80
    // need 4 * (240 + 40) / 2π, about 178, which overrides the default of 120.
    double room = 4 * (double(count) * diameter + 10 * double(count + 1)) / (2 * M_PI);
    radius = std::max(radius, room);
    Size size = frame().size;
    if (count >= 1) {
        double itemAngle = 2 * std::asin(std::min(1.0, diameter / (2 * radius))) * 180 / M_PI;
        // What the items leave of the 90 degrees is split into equal gaps, including one at each
        // end. At radius 180, three items of 80 take 25.7 degrees each, leaving gaps of 3.2 and
        // putting the centers at about 16, 45 and 74 degrees.
        double gap = (90 - itemAngle * double(count)) / double(count + 1);
        auto half = static_cast<double>(static_cast<int32_t>(diameter) / 2);
        for (size_t position = 0; position < count && index + position < views.size(); ++position) {
            double angle = (itemAngle / 2 + gap + double(position) * (itemAngle + gap)) * M_PI / 180;
            double across = radius * std::cos(angle);
            double x = m_leftAligned ? across : size.width - across;
            double y = size.height - radius * std::sin(angle);
            views[index + position]->setFrame({ { x - half, y - half }, { diameter, diameter } });
        }
    }
    return static_cast<int32_t>(radius * 1.45);
}

void KPRadialMenu::layoutSubviews()
{
    std::vector<RefPtr<View>> placed;
    for (const auto& view : subviews()) {
        if (view.get() != m_anchorImageView.get())
            placed.push_back(view);
    }
    size_t count = placed.size();
    if (count <= 3) {
        layoutSubviewsFromIndex(placed, 0, count, singleRingRadius);
    } else {
        int32_t inner = layoutSubviewsFromIndex(placed, 0, 3, 0);
        // The limit is reduced while still signed and held at 0, so it cannot wrap as a size_t. A
        // limit of 8 leaves 5 places and one of 7 leaves 4; views beyond that keep the frame they
        // had.
        size_t outer = std::min(count - 3, size_t(std::max(0, maxMenuViews() - 3)));
        layoutSubviewsFromIndex(placed, 3, outer, inner + 20);
    }
    Size size = frame().size;
    if (m_anchorImageView) {
        // 40 is the anchor's side of 36 plus a margin of 4, the same margin as on the left.
        double x = m_leftAligned ? 4 : size.width - 40;
        m_anchorImageView->setFrame({ { x, size.height - 40 }, { anchorSide, anchorSide } });
    }
    if (m_expanded && m_backgroundDisc) {
        // Must follow the ring layout, because the radius is measured from the frames just set.
        Size compact = compactSizeThatFits(bounds().size);
        double radius = std::max(compact.width, compact.height);
        m_menuRadius = radius;
        double x = m_leftAligned ? -radius : size.width - radius;
        m_backgroundDisc->setFrame({ { x, size.height - radius }, { 2 * radius, 2 * radius } });
        m_backgroundDisc->setCornerRadius(radius);
        m_backgroundDisc->setClipsToBounds(true);
        if (m_circleView) {
            m_circleView->setFrame({ { radius - 100, radius - 100 }, { 200, 200 } });
            m_circleView->setCornerRadius(100);
        }
    }
}

// MARK: Touches

void KPRadialMenu::touchesBeganWithPoint(Point point)
{
    setTouchedView(viewForPoint(point));
    m_pressPoint = point;
}

void KPRadialMenu::touchesMovedWithPoint(Point point)
{
    setTouchedView(viewForPoint(point));
    // The distance is taken from where the finger went down, so slow drifting adds up too. More
    // than 5 points on either axis ends the long press.
    if (std::fabs(point.x - m_pressPoint.x) > longPressSlop || std::fabs(point.y - m_pressPoint.y) > longPressSlop)
        m_longPressTimer.invalidate();
}

void KPRadialMenu::touchesEndedWithPoint(Point point)
{
    // Remembered before the tap is delivered, so a menu that the delegate opens during this touch
    // is not closed again below.
    bool wasOpen = m_expanded;
    RefPtr<View> view = viewForPoint(point);
    // The local reference keeps the view alive when the tap collapses the menu and removes it.
    if (view && view == m_touchedView)
        viewTapped(*view, view->convertPointFromView(point, this));
    setTouchedView(nullptr);
    m_expandedTemporarily = false;
    m_longPressTimer.invalidate();
    if (wasOpen && m_expanded && (!view || view.get() != m_anchorImageView.get())) {
        Size size = frame().size;
        double across = m_leftAligned ? point.x : size.width - point.x;
        double up = size.height - point.y;
        double distance = std::hypot(across, up);
        // Distance is measured from the menu's corner. With a radius of 300, a release 200 across
        // and 200 up (283 away) leaves the menu open, while 250 and 250 (354 away) closes it. A
        // radius of 0 means no disc has been laid out, so the release closes the menu.
        if (m_menuRadius == 0 || distance >= m_menuRadius)
            setExpanded(false);
    }
}

void KPRadialMenu::touchesCancelled()
{
    // No tap is delivered and the menu keeps its state; one opened by holding now stays open until
    // it is closed in another way.
    setTouchedView(nullptr);
    m_expandedTemporarily = false;
    m_longPressTimer.invalidate();
}

void KPRadialMenu::longPress()
{
    if (RefPtr<View> view = viewForPoint(m_pressPoint); view && m_delegate)
        m_delegate->radialMenuViewLongPress(*this, *view, m_pressPoint);
}

void KPRadialMenu::setTouchedView(RefPtr<View> view)
{
    if (view == m_touchedView)
        return;
    if (m_touchedView) {
        RefPtr<View> previous = m_touchedView;
        highlightView(*previous, false);
        // Sliding off the anchor before the quarter second is over cancels the opening.
        m_expandTimer.invalidate();
    }
    m_touchedView = std::move(view);
    if (!m_touchedView)
        return;
    highlightView(*m_touchedView, true);
    if (m_touchedView.get() == m_anchorImageView.get()) {
        // The weak reference lets the menu be destroyed while the timer is pending.
        WeakPtr<KPRadialMenu> weakSelf(this);
        m_expandTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(0.25), false, [weakSelf] {
            if (auto self = weakSelf.strongRef())
                self->expand();
        });
    }
}

void KPRadialMenu::highlightView(View& view, bool highlight)
{
    if (m_delegate)
        m_delegate->radialMenuHighlightView(*this, view, highlight);
    if (&view == m_anchorImageView.get() && m_anchorImage) {
        RefPtr<Image> image = highlight ? UIImageExtended::imageWithTintColor(*m_anchorImage, *SystemColors::lightGray()) : m_anchorImage;
        ViewAnimation::animate(0.2, [anchor = m_anchorImageView, image] { anchor->setImage(image); });
    }
}

void KPRadialMenu::viewTapped(View& view, Point point)
{
    // The menu changes state before the delegate hears of the tap, so the delegate sees the new
    // state. Lifting on the anchor after a hold has opened the menu closes it again.
    if (&view == m_anchorImageView.get())
        setExpanded(!m_expanded);
    else if (m_expandedTemporarily)
        setExpanded(false);
    if (m_delegate)
        m_delegate->radialMenuViewTapped(*this, view, point);
}

void KPRadialMenu::touchesBegan(const Touch& touch)
{
    View::touchesBegan(touch);
    touchesBeganWithPoint(touch.locationInView(this));
}

void KPRadialMenu::touchesMoved(const Touch& touch)
{
    View::touchesMoved(touch);
    touchesMovedWithPoint(touch.locationInView(this));
}

void KPRadialMenu::touchesEnded(const Touch& touch)
{
    View::touchesEnded(touch);
    touchesEndedWithPoint(touch.locationInView(this));
}

void KPRadialMenu::touchesCancelled(const Touch& touch)
{
    View::touchesCancelled(touch);
    touchesCancelled();
}
