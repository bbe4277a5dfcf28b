#pragma once

#include "runtime/WeakPtr.h"
#include "ui/AffineTransform.h"
#include "ui/LayerAnimation.h"
#include "ui/Appearance.h"
#include <chrono>
#include <functional>
#include <vector>

namespace Orvex {

class DropInteraction;
class GestureRecognizer;
class GraphicsContext;
class Image;
class ViewController;
class Window;
struct Touch;

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    bool operator==(const EdgeInsets&) const = default;
};

// A rectangle of the screen ("UIView") and the look of its layer.
//
// Geometry as on the platform: `bounds` is the view's own coordinate space (its origin scrolls the
// content), `center` places it in the superview, and `transform` turns and scales it about its centre;
// `frame` is the bounding box of the result. Subviews are drawn back to front, over the background and
// under the border. Views lay out in a layout pass (`setNeedsLayout`, `layoutIfNeeded`,
// `layoutSubviews`) and draw in `drawRect`; rendering lays out first, so views that are never on a
// screen lay out and draw too. Main thread only, except rendering a tree nobody changes meanwhile.
class View : public Object {
    ORVEX_OBJECT(View, Object)
public:
    static constexpr double noIntrinsicMetric = -1;

    View();
    explicit View(Rect frame);
    ~View() override;

    Rect frame() const;
    // Sets the centre and the size of the bounds (with the transform left out of account).
    void setFrame(Rect);
    Rect bounds() const { return m_bounds; }
    void setBounds(Rect);
    Point center() const { return m_center; }
    void setCenter(Point center) { m_center = center; }
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform) { m_transform = transform; }

    // Animations of the layer, by key ("-[CALayer addAnimation:forKey:]"): adding under a key in use
    // replaces that animation and starts the new one now.
    void addAnimation(const LayerAnimation&, const String& key);
    void removeAnimationForKey(const String& key);
    // The animation under the key, or null.
    const LayerAnimation* animationForKey(const String& key) const;
    // The value of the animation under the key now, on the process clock; none without one or once it
    // has played out.
    std::optional<double> presentationValue(const String& key) const;
    // Whether an animation of this view or of a view within it has still to play out.
    bool hasAnimationsInFlight() const;

    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    bool isHidden() const { return m_isHidden; }
    void setHidden(bool hidden) { m_isHidden = hidden; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha) { m_alpha = alpha; }
    bool isOpaque() const { return m_isOpaque; }
    void setOpaque(bool opaque) { m_isOpaque = opaque; }
    bool isUserInteractionEnabled() const { return m_isUserInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_isUserInteractionEnabled = enabled; }
    const String& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(const String& identifier) { m_accessibilityIdentifier = identifier; }
    // What a person using a screen reader hears; controls answer their text when none is set.
    virtual String accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(const String& label) { m_accessibilityLabel = label; }

    RefPtr<Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(RefPtr<Color> color) { m_backgroundColor = std::move(color); }
    // An image tiled over the background colour from the top left corner (a pattern colour).
    RefPtr<Image> backgroundPatternImage() const;
    void setBackgroundPatternImage(RefPtr<Image>);
    // The view's own tint, else its superview's, else the system blue.
    RefPtr<Color> tintColor() const;
    void setTintColor(RefPtr<Color> color) { m_tintColor = std::move(color); }
    // The part of the bounds that bars and the screen's edges leave free, as a screen sets it.
    EdgeInsets safeAreaInsets() const { return m_safeAreaInsets; }
    void setSafeAreaInsets(EdgeInsets insets) { m_safeAreaInsets = insets; }
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; }

    // The layer: rounded corners, border, shadow.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    RefPtr<Color> borderColor() const { return m_borderColor; }
    void setBorderColor(RefPtr<Color> color) { m_borderColor = std::move(color); }
    struct Shadow {
        RefPtr<Color> color;
        double opacity { 0 };
        Size offset { 0, -3 };
        double radius { 3 };
    };
    const Shadow& shadow() const { return m_shadow; }
    void setShadow(Shadow shadow) { m_shadow = std::move(shadow); }

    RefPtr<View> superview() const { return m_superview.strongRef(); }
    const std::vector<RefPtr<View>>& subviews() const { return m_subviews; }
    // These take the view from its old superview first.
    void addSubview(RefPtr<View>);
    void insertSubview(RefPtr<View>, size_t index);
    void insertSubviewBelow(RefPtr<View>, const View& sibling);
    void insertSubviewAbove(RefPtr<View>, const View& sibling);
    void bringSubviewToFront(const View&);
    void sendSubviewToBack(const View&);
    void removeFromSuperview();
    bool isDescendantOfView(const View&) const;
    // This view or the first of its descendants, depth first, with the tag.
    RefPtr<View> viewWithTag(int64_t tag) const;
    // The outermost superview (the view itself when it has none).
    View& rootView();
    // The controller whose view this is; null for other views.
    RefPtr<ViewController> viewController() const;

    void setNeedsLayout() { m_needsLayout = true; }
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view, when needed, and then its subviews.
    void layoutIfNeeded();
    void setNeedsDisplay() { m_needsDisplay = true; }
    virtual Size sizeThatFits(Size) const;
    void sizeToFit();
    // Told, with the style before, when the light or dark appearance changed; the view draws anew.
    virtual void traitCollectionDidChange(InterfaceStyle) { }
    // noIntrinsicMetric for a dimension the content does not decide.
    virtual Size intrinsicContentSize() const { return { noIntrinsicMetric, noIntrinsicMetric }; }

    Point convertPointToView(Point, const View* view) const;
    Point convertPointFromView(Point, const View* view) const;
    Rect convertRectToView(Rect, const View* view) const;
    Rect convertRectFromView(Rect, const View* view) const;
    virtual bool pointInside(Point) const;
    // The deepest visible, interactive view under the point (in this view's coordinates).
    virtual RefPtr<View> hitTest(Point);

    void addGestureRecognizer(RefPtr<GestureRecognizer>);
    void removeGestureRecognizer(const GestureRecognizer&);
    const std::vector<RefPtr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    // Drops of dragged items onto the view ("addInteraction:").
    void addDropInteraction(RefPtr<DropInteraction>);
    void removeDropInteraction(const DropInteraction&);
    const std::vector<RefPtr<DropInteraction>>& dropInteractions() const { return m_dropInteractions; }

    // Touches that hit this view; by default they go on to the superview.
    virtual void touchesBegan(const Touch&);
    virtual void touchesMoved(const Touch&);
    virtual void touchesEnded(const Touch&);
    virtual void touchesCancelled(const Touch&);

    // The window whose tree holds the view; null off screen.
    RefPtr<Window> window() const;
    // Text input goes to the first responder of the window.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    // Draws the view into the context, in its superview's coordinates.
    void render(GraphicsContext&, double inheritedAlpha = 1);
    // The view and its subviews as an image of its bounds at the scale (the main screen's when 0),
    // opaque when the view is.
    RefPtr<Image> snapshot(double scale = 0);
    // Lays out, then draws the view and its subviews over what the context holds (a frame shown
    // before): cleared first, unless the view's own opaque background covers it all anyway.
    void drawHierarchy(GraphicsContext&);
    bool writePNG(const String& path, double scale = 0, String* error = nullptr);

protected:
    virtual void layoutSubviews() { }
    // Draws the content in the view's bounds coordinates, over the background.
    virtual void drawRect(GraphicsContext&, Rect) { }
    virtual void didMoveToSuperview() { }
    // Told of the view and each of its subviews when the tree they are in enters a window, leaves it or
    // moves to another: before, with the window to come (null when leaving), and after, when `window()`
    // answers the new one ("willMoveToWindow:", "didMoveToWindow").
    virtual void willMoveToWindow(Window*) { }
    virtual void didMoveToWindow() { }
    // The window calls these when the view becomes or stops being its first responder.
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }

private:
    friend class ViewController;
    friend class Window;
    void renderContent(GraphicsContext&, double alpha);
    void renderLayer(GraphicsContext&, double alpha);
    // From the view's bounds coordinates to its superview's, and back.
    Point toSuperview(Point) const;
    Point fromSuperview(Point) const;
    Point toRoot(Point) const;
    Point fromRoot(Point) const;
    // Places the view at the index the function answers once the view has left its old place.
    void attach(RefPtr<View>, const std::function<size_t()>& index);
    // Takes the view from its superview, telling nobody of a change of window.
    void detach();
    void tellWillMoveToWindow(Window*);
    void tellDidMoveToWindow();

    Rect m_bounds;
    Point m_center;
    AffineTransform m_transform;
    int64_t m_tag { 0 };
    bool m_isHidden { false };
    bool m_isOpaque { false };
    bool m_isUserInteractionEnabled { true };
    bool m_clipsToBounds { false };
    bool m_needsLayout { true };
    bool m_needsDisplay { true };
    double m_alpha { 1 };
    String m_accessibilityIdentifier;
    String m_accessibilityLabel;
    RefPtr<Color> m_backgroundColor;
    RefPtr<Image> m_backgroundPattern;
    RefPtr<Color> m_tintColor;
    EdgeInsets m_safeAreaInsets;
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    RefPtr<Color> m_borderColor;
    Shadow m_shadow;
    WeakPtr<View> m_superview;
    WeakPtr<ViewController> m_viewController;
    std::vector<RefPtr<View>> m_subviews;
    std::vector<RefPtr<GestureRecognizer>> m_gestureRecognizers;
    std::vector<RefPtr<DropInteraction>> m_dropInteractions;
    struct RunningAnimation {
        String key;
        LayerAnimation animation;
        std::chrono::steady_clock::time_point start;
    };
    std::vector<RunningAnimation> m_animations;
};

} // namespace Orvex
