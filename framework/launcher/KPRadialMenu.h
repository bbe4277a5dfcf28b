#pragma once

#include "loop/Timer.h"
#include "ui/View.h"
#include <vector>

namespace Orvex {
class BlurView;
class Image;
class ImageView;
} // namespace Orvex
class KPRadialMenuDelegate;

// A quarter-circle menu in a bottom corner of its superview. Collapsed it is a 44-point anchor button;
// open it fills the superview, a blurred disc around the corner behind its items, which sit on one ring
// (up to three) or two rings around the corner. A tap on the anchor opens or closes it; holding the anchor
// for a quarter second opens it "temporarily", so that the finger can slide onto an item and lift there.
// The highlight follows the finger; the view under the finger when it lifts is tapped. Everything the
// menu and its owner add is a direct subview of the menu. Main thread only.
class KPRadialMenu : public Orvex::View {
    ORVEX_OBJECT(KPRadialMenu, Orvex::View)
public:
    static constexpr double collapsedSide = 44;

    KPRadialMenu();
    ~KPRadialMenu() override;

    KPRadialMenuDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPRadialMenuDelegate* delegate) { m_delegate = delegate; }
    bool leftAligned() const { return m_leftAligned; }
    void setLeftAligned(bool aligned) { m_leftAligned = aligned; setNeedsLayout(); }
    double bottomLayoutGuide() const { return m_bottomLayoutGuide; }
    void setBottomLayoutGuide(double height) { m_bottomLayoutGuide = height; }
    const Orvex::RefPtr<Orvex::Image>& anchorImage() const { return m_anchorImage; }
    void setAnchorImage(Orvex::RefPtr<Orvex::Image>);
    Orvex::ImageView* anchorImageView() const { return m_anchorImageView.get(); }
    Orvex::BlurView* backgroundDisc() const { return m_backgroundDisc.get(); }

    bool expanded() const { return m_expanded; }
    virtual void setExpanded(bool);
    bool expandedTemporarily() const { return m_expandedTemporarily; }
    // Opens the menu temporarily.
    void expand();
    // The radius of the open menu's disc; 0 while collapsed.
    double menuRadius() const { return m_menuRadius; }

    // Fixed sizes on the current device: the most views the rings place (the disc counts as the first),
    // the diameter of a classic cell and of an item on the rings (on a tablet, smaller while the root
    // screen is narrower than a split view's two columns).
    static int32_t maxMenuViews();
    static int32_t cellDiameter();
    static int32_t itemDiameter();

    Orvex::Size sizeThatFits(Orvex::Size) const override;
    // 44 × 44 collapsed; open, the square that reaches from the menu's corner to the far edge of every
    // subview, at most the screen's width.
    Orvex::Size compactSizeThatFits(Orvex::Size) const;
    size_t menuViewCount() const;
    bool isMenuView(const Orvex::View&) const;
    // The first subview whose frame holds the point, the disc left out.
    Orvex::RefPtr<Orvex::View> viewForPoint(Orvex::Point) const;
    // Places `count` views from `index` on a ring of at least `minRadius` (1.5 item diameters for 0),
    // widened until the items and 10-point gaps fit a quarter circle; answers the next ring's base radius.
    int32_t layoutSubviewsFromIndex(const std::vector<Orvex::RefPtr<Orvex::View>>&, size_t index, size_t count, double minRadius);

    // Touches in the menu's coordinates; an owner that tracks a finger elsewhere calls these itself.
    void touchesBeganWithPoint(Orvex::Point);
    void touchesMovedWithPoint(Orvex::Point);
    void touchesEndedWithPoint(Orvex::Point);
    void touchesCancelled();
    // Reports the view under the press point to the delegate as a long press.
    void longPress();
    const Orvex::RefPtr<Orvex::View>& touchedView() const { return m_touchedView; }
    void setTouchedView(Orvex::RefPtr<Orvex::View>);
    void highlightView(Orvex::View&, bool highlight);
    void viewTapped(Orvex::View&, Orvex::Point);
    // Removes every subview but the disc (when open) and the anchor.
    void removeAllSubViews();

    void touchesBegan(const Orvex::Touch&) override;
    void touchesMoved(const Orvex::Touch&) override;
    void touchesEnded(const Orvex::Touch&) override;
    void touchesCancelled(const Orvex::Touch&) override;

protected:
    void layoutSubviews() override;

private:
    KPRadialMenuDelegate* m_delegate { nullptr };
    bool m_leftAligned { false };
    double m_bottomLayoutGuide { 0 };
    Orvex::RefPtr<Orvex::Image> m_anchorImage;
    Orvex::RefPtr<Orvex::ImageView> m_anchorImageView;
    Orvex::RefPtr<Orvex::BlurView> m_backgroundDisc;
    Orvex::RefPtr<Orvex::View> m_circleView;
    Orvex::RefPtr<Orvex::View> m_touchedView;
    Orvex::Timer m_expandTimer;
    Orvex::Timer m_longPressTimer;
    Orvex::Point m_pressPoint;
    double m_menuRadius { 0 };
    bool m_expanded { false };
    bool m_expandedTemporarily { false };
};
