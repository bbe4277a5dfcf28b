/*
 * Keeps the view tree and does its layout, coordinate mapping, touch routing and drawing. A
 * superview owns its subviews through m_subviews while m_superview points back weakly; attach()
 * and detach() make and break that link and tell the views about it. A view's place is stored as
 * m_center, m_bounds and m_transform, from which frame() and the conversions are worked out.
 * Drawing goes from render() through renderLayer() and renderContent() into each subview's
 * render(), laying out on the way whatever needs it.
 */
#include "ui/View.h"

#include "fs/FileSystem.h"
#include "image/GraphicsContext.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "runtime/Clock.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "ui/DropInteraction.h"
#include "ui/GestureRecognizer.h"
#include "ui/Touch.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(
    View, "UIView", b.property<&View::tag, &View::setTag>("tag");
    b.property<&View::isHidden, &View::setHidden>("hidden"); b.property<&View::alpha, &View::setAlpha>("alpha");
    b.property<&View::accessibilityIdentifier, &View::setAccessibilityIdentifier>("accessibilityIdentifier"))

View::View() = default;

View::View(Rect frame)
{
    setFrame(frame);
}

View::~View()
{
    // A subview held elsewhere can outlive this view, so its link back is cleared here.
    for (auto& subview : m_subviews)
        subview->m_superview.clear();
}

// Worked out rather than stored: the bounds size is centred on zero, put through the transform and
// moved to m_center. Without a transform, a 100 by 40 view centred at (50, 20) gives the origin
// (0, 0).
Rect View::frame() const
{
    Rect local { { -m_bounds.size.width / 2, -m_bounds.size.height / 2 }, m_bounds.size };
    Rect turned = m_transform.isIdentity() ? local : m_transform.apply(local);
    turned.origin.x += m_center.x;
    turned.origin.y += m_center.y;
    return turned;
}

// Only the size of the bounds is replaced, so a scrolled bounds origin survives. A plain move
// changes m_center alone and asks for no layout.
void View::setFrame(Rect frame)
{
    if (frame.size != m_bounds.size)
        setNeedsLayout();
    m_bounds.size = frame.size;
    m_center = { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
}

// The centre stays put, so a new size grows or shrinks the view evenly about its middle. Changing
// just the origin scrolls the content without a layout.
void View::setBounds(Rect bounds)
{
    if (bounds.size != m_bounds.size)
        setNeedsLayout();
    m_bounds = bounds;
}

// The nearest colour wins, starting with the view's own and going up through the superviews; a
// fixed colour stands in when none of them has one.
RefPtr<Color> View::tintColor() const
{
    for (const View* view = this; view; view = view->m_superview.strongRef().get()) {
        if (view->m_tintColor)
            return view->m_tintColor;
    }
    return Color::create(0, 122 / 255.0, 1);
}

// The single way into m_subviews. It refuses null, the view itself and any of its ancestors, since
// those would close a loop in the tree. The place is a callback because detaching may shift the
// siblings, so an index worked out earlier could be off by one.
void View::attach(RefPtr<View> view, const std::function<size_t()>& place)
{
    if (!view || view.get() == this || isDescendantOfView(*view))
        return;
    RefPtr<Window> from = view->window();
    RefPtr<Window> to = window();
    // Told while the view is still in its old place. A move within one window skips both window
    // calls.
    if (from != to)
        view->tellWillMoveToWindow(to.get());
    // A view that had a superview hears didMoveToSuperview() twice in a move: from here with no
    // superview, then below with the new one.
    view->detach();
    view->m_superview = this;
    size_t index = std::min(place(), m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<ptrdiff_t>(index), view);
    setNeedsLayout();
    view->didMoveToSuperview();
    if (from != to)
        view->tellDidMoveToWindow();
}

void View::addSubview(RefPtr<View> view)
{
    // The size is read after the detach: re-adding the first of three subviews counts two and puts
    // it last, in front of the others.
    attach(std::move(view), [this] { return m_subviews.size(); });
}

void View::insertSubview(RefPtr<View> view, size_t index)
{
    attach(std::move(view), [index] { return index; });
}

// The sibling's index is counted once the view has left its old place, which may be beside it.
void View::insertSubviewBelow(RefPtr<View> view, const View& sibling)
{
    attach(std::move(view), [this, &sibling] {
        auto found = std::find(m_subviews.begin(), m_subviews.end(), &sibling);
        // A sibling that is not among the subviews gives the end position, so the view goes to the
        // front.
        return static_cast<size_t>(found - m_subviews.begin());
    });
}

void View::insertSubviewAbove(RefPtr<View> view, const View& sibling)
{
    attach(std::move(view), [this, &sibling] {
        auto found = std::find(m_subviews.begin(), m_subviews.end(), &sibling);
        return found == m_subviews.end() ? m_subviews.size() : static_cast<size_t>(found - m_subviews.begin()) + 1;
    });
}

void View::tellWillMoveToWindow(Window* window)
{
    // The overridable hook may take the view out of the tree or change its subviews, hence the
    // reference held here and the copy of the list walked below. Parents are told before their
    // children.
    RefPtr<View> protect(this);
    willMoveToWindow(window);
    auto children = m_subviews;
    for (auto& child : children)
        child->tellWillMoveToWindow(window);
}

void View::tellDidMoveToWindow()
{
    RefPtr<View> protect(this);
    didMoveToWindow();
    auto children = m_subviews;
    for (auto& child : children)
        child->tellDidMoveToWindow();
}

void View::bringSubviewToFront(const View& view)
{
    auto found = std::find(m_subviews.begin(), m_subviews.end(), &view);
    // The last subview is the front one. Rotating keeps the order of the rest: moving B in A, B,
    // C, D gives A, C, D, B.
    if (found != m_subviews.end())
        std::rotate(found, found + 1, m_subviews.end());
}

void View::sendSubviewToBack(const View& view)
{
    auto found = std::find(m_subviews.begin(), m_subviews.end(), &view);
    // The mirror case: moving C in A, B, C gives C, A, B.
    if (found != m_subviews.end())
        std::rotate(m_subviews.begin(), found, found + 1);
}

void View::removeFromSuperview()
{
    if (!m_superview.strongRef())
        return;
    // The superview may hold the last reference, and the view is still used after detach() has
    // dropped that one.
    RefPtr<View> protect(this);
    // Read before detaching, because the way to the window runs through the superview that is
    // about to go.
    RefPtr<Window> from = window();
    if (from)
        tellWillMoveToWindow(nullptr);
    detach();
    if (from)
        tellDidMoveToWindow();
}

void View::detach()
{
    RefPtr<View> superview = m_superview.strongRef();
    if (!superview)
        return;
    RefPtr<View> protect(this);
    // The first responder leaving the window ends its editing while it is still in place, so that what
    // was typed into it is reported; the window would otherwise keep a responder nobody can resign.
    if (RefPtr<Window> window = this->window()) {
        if (RefPtr<View> responder = window->firstResponder(); responder && responder->isDescendantOfView(*this)) {
            window->makeFirstResponder(nullptr);
            // Ending the editing can run other code that takes this view out or moves it, so the
            // superview is read again.
            superview = m_superview.strongRef();
            if (!superview)
                return;
        }
    }
    m_superview.clear();
    auto& siblings = superview->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    superview->setNeedsLayout();
    didMoveToSuperview();
}

// A view counts as a descendant of itself; attach() and detach() both rely on that.
bool View::isDescendantOfView(const View& ancestor) const
{
    for (RefPtr<View> view = const_cast<View*>(this); view; view = view->superview()) {
        if (view.get() == &ancestor)
            return true;
    }
    return false;
}

// Searches depth first, the view itself before its subviews, and answers the first match when
// several share a tag.
RefPtr<View> View::viewWithTag(int64_t tag) const
{
    if (m_tag == tag)
        return const_cast<View*>(this);
    for (auto& subview : m_subviews) {
        if (RefPtr<View> found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

View& View::rootView()
{
    View* view = this;
    while (RefPtr<View> superview = view->superview())
        view = superview.get();
    return *view;
}

RefPtr<ViewController> View::viewController() const
{
    return m_viewController.strongRef();
}

// A parent is laid out before its subviews, so they work with the sizes it has just given them.
// The walk goes down even when this view needs nothing, since a subview can be marked on its own.
void View::layoutIfNeeded()
{
    RefPtr<View> protect(this);
    if (m_needsLayout) {
        layoutSubviews();
        // What the layout itself changes (adding subviews, say) asks for no second pass.
        m_needsLayout = false;
    }
    // Layout may add or remove subviews.
    auto subviews = m_subviews;
    for (auto& subview : subviews)
        subview->layoutIfNeeded();
}

// By default the offered size is ignored and the present one kept, so sizeToFit() changes nothing
// until a subclass overrides this.
Size View::sizeThatFits(Size) const
{
    return m_bounds.size;
}

void View::sizeToFit()
{
    // The frame's origin is kept, so the view grows from its top left corner and not about its
    // centre.
    Rect rect = frame();
    rect.size = sizeThatFits(rect.size);
    setFrame(rect);
}

// Measures the point from the middle of the bounds, transforms it and adds the centre. With bounds
// at (0, 100) sized 200 by 100 and the centre at (150, 80), the point (10, 110) becomes (-90, -40)
// and then (60, 40).
Point View::toSuperview(Point point) const
{
    Point local { point.x - m_bounds.origin.x - m_bounds.size.width / 2,
        point.y - m_bounds.origin.y - m_bounds.size.height / 2 };
    Point turned = m_transform.isIdentity() ? local : m_transform.apply(local);
    return { turned.x + m_center.x, turned.y + m_center.y };
}

// Undoes toSuperview() step by step in the reverse order, so a change to either has to be matched
// in the other.
Point View::fromSuperview(Point point) const
{
    Point local { point.x - m_center.x, point.y - m_center.y };
    if (!m_transform.isIdentity())
        local = m_transform.inverted().apply(local);
    return { local.x + m_bounds.origin.x + m_bounds.size.width / 2,
        local.y + m_bounds.origin.y + m_bounds.size.height / 2 };
}

// Ends in the root's own bounds coordinates; the root's centre and transform are not applied.
Point View::toRoot(Point point) const
{
    const View* view = this;
    RefPtr<View> superview;
    while ((superview = view->superview())) {
        point = view->toSuperview(point);
        view = superview.get();
    }
    return point;
}

// Recurses up first, so the mapping is applied from the root downwards, one level at a time.
Point View::fromRoot(Point point) const
{
    if (RefPtr<View> superview = this->superview())
        return fromSuperview(superview->fromRoot(point));
    return point;
}

// Conversions go by way of the root, so the two views need to share one. A null view stands for
// the root's coordinates.
Point View::convertPointToView(Point point, const View* view) const
{
    Point root = toRoot(point);
    return view ? view->fromRoot(root) : root;
}

Point View::convertPointFromView(Point point, const View* view) const
{
    return fromRoot(view ? view->toRoot(point) : point);
}

Rect View::convertRectToView(Rect rect, const View* view) const
{
    // Transforms on the way can turn the rectangle, so its corners are mapped one by one and the
    // box around them is answered.
    return boundingBoxOfMappedCorners(rect, [&](Point point) { return convertPointToView(point, view); });
}

Rect View::convertRectFromView(Rect rect, const View* view) const
{
    return boundingBoxOfMappedCorners(rect, [&](Point point) { return convertPointFromView(point, view); });
}

// The left and top edges are inside, the right and bottom ones outside, so a point on the line
// between two adjoining views belongs to just one of them.
bool View::pointInside(Point point) const
{
    return point.x >= m_bounds.origin.x && point.y >= m_bounds.origin.y
        && point.x < m_bounds.origin.x + m_bounds.size.width && point.y < m_bounds.origin.y + m_bounds.size.height;
}

RefPtr<View> View::hitTest(Point point)
{
    // Failing here rules out the whole subtree: a subview reaching beyond these bounds is not hit
    // in the part that sticks out.
    if (m_isHidden || !m_isUserInteractionEnabled || m_alpha < 0.01 || !pointInside(point))
        return nullptr;
    // Goes from front to back, the reverse of the drawing order, so the view seen on top gets the
    // touch.
    for (auto subview = m_subviews.rbegin(); subview != m_subviews.rend(); ++subview) {
        if (RefPtr<View> hit = (*subview)->hitTest((*subview)->fromSuperview(point)))
            return hit;
    }
    return this;
}

void View::addGestureRecognizer(RefPtr<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    // A recognizer belongs to one view at a time. Adding it again to the same view moves it to the
    // end of the list rather than listing it twice.
    if (RefPtr<View> old = recognizer->view())
        old->removeGestureRecognizer(*recognizer);
    recognizer->m_view = this;
    m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::addDropInteraction(RefPtr<DropInteraction> interaction)
{
    if (!interaction)
        return;
    // Leaves the old view first, so that its later removal cannot clear the link set here.
    if (RefPtr<View> old = interaction->view())
        old->removeDropInteraction(*interaction);
    interaction->setView(this);
    m_dropInteractions.push_back(std::move(interaction));
}

void View::removeDropInteraction(const DropInteraction& interaction)
{
    auto found = std::find(m_dropInteractions.begin(), m_dropInteractions.end(), &interaction);
    if (found == m_dropInteractions.end())
        return;
    (*found)->setView(nullptr);
    m_dropInteractions.erase(found);
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer)
{
    auto found = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), &recognizer);
    if (found == m_gestureRecognizers.end())
        return;
    (*found)->m_view.clear();
    m_gestureRecognizers.erase(found);
}

// The four touch methods hand the touch unchanged to the superview until an override keeps it, as
// TooltipView does with touchesEnded(). At the root it is dropped.
void View::touchesBegan(const Touch& touch)
{
    if (RefPtr<View> next = superview())
        next->touchesBegan(touch);
}

void View::touchesMoved(const Touch& touch)
{
    if (RefPtr<View> next = superview())
        next->touchesMoved(touch);
}

void View::touchesEnded(const Touch& touch)
{
    if (RefPtr<View> next = superview())
        next->touchesEnded(touch);
}

void View::touchesCancelled(const Touch& touch)
{
    if (RefPtr<View> next = superview())
        next->touchesCancelled(touch);
}

RefPtr<Window> View::window() const
{
    View& root = const_cast<View*>(this)->rootView();
    // A tree whose root is not a Window has no window; the class is checked before the cast. A
    // window answers itself.
    return root.isKindOf(Window::staticClass()) ? static_cast<Window*>(&root) : nullptr;
}

bool View::becomeFirstResponder()
{
    RefPtr<Window> window = this->window();
    return window && window->makeFirstResponder(this);
}

// Succeeds without doing anything when the view is not the first responder, so callers need not
// ask first.
bool View::resignFirstResponder()
{
    RefPtr<Window> window = this->window();
    if (!window || window->firstResponder().get() != this)
        return true;
    return window->makeFirstResponder(nullptr);
}

bool View::isFirstResponder() const
{
    RefPtr<Window> window = this->window();
    return window && window->firstResponder().get() == this;
}

void View::render(GraphicsContext& context, double inheritedAlpha)
{
    // Alphas multiply down the tree: 0.5 inside 0.5 draws at 0.25. Below 0.001 the view and its
    // subviews are skipped, layout included.
    double alpha = inheritedAlpha * m_alpha;
    if (m_isHidden || alpha < 0.001)
        return;
    layoutIfNeeded();
    // Animations change what is drawn only: translations move the view along the superview's axes,
    // rotations turn it over its own transform.
    Point moved;
    std::vector<double> turns;
    if (!m_animations.empty()) {
        auto now = Clock::monotonicNow();
        for (const auto& running : m_animations) {
            auto value = running.animation.valueAt(std::chrono::duration<double>(now - running.start).count());
            // An animation with no value at this moment leaves the view in its plain state.
            if (!value)
                continue;
            if (running.animation.keyPath == LayerAnimation::translationXKeyPath)
                moved.x += *value;
            else if (running.animation.keyPath == LayerAnimation::translationYKeyPath)
                moved.y += *value;
            else if (running.animation.keyPath == LayerAnimation::rotationKeyPath)
                turns.push_back(*value);
        }
    }
    context.saveState();
    // The origin goes to the centre first so that the transform and the turns act about the middle
    // of the view. The later shift by half the size puts the top left corner back at zero.
    context.translate(m_center.x + moved.x, m_center.y + moved.y);
    if (!m_transform.isIdentity())
        context.concatenate(m_transform.a, m_transform.b, m_transform.c, m_transform.d, m_transform.tx, m_transform.ty);
    for (double angle : turns) {
        AffineTransform turn = AffineTransform::rotation(angle);
        context.concatenate(turn.a, turn.b, turn.c, turn.d, turn.tx, turn.ty);
    }
    context.translate(-m_bounds.size.width / 2, -m_bounds.size.height / 2);
    // With a shadow, the layer is drawn at full strength into its own image and the alpha put on
    // once as a whole. The other branch passes the alpha down to each drawing, so overlapping
    // subviews show through one another.
    if (m_shadow.color && m_shadow.opacity > 0) {
        // The layer's own shape, blurred and offset, under the layer.
        double pad = std::ceil(
            m_shadow.radius * 2 + std::max(std::abs(m_shadow.offset.width), std::abs(m_shadow.offset.height)));
        // The room around the layer holds the blur and the offset: radius 4 with offset (0, 2)
        // gives a pad of 10, so a 100 by 40 view uses a 120 by 60 image.
        Size padded { m_bounds.size.width + 2 * pad, m_bounds.size.height + 2 * pad };
        GraphicsContext layer(padded, context.scale());
        layer.translate(pad, pad);
        renderLayer(layer, 1);
        if (RefPtr<Image> content = layer.makeImage()) {
            GraphicsContext shade(padded, context.scale());
            // The layer's image serves as a mask, so the shadow colour fills just the shape that
            // was drawn, subviews included.
            shade.clipToImageMask({ {}, padded }, *content);
            shade.setFillColor(*m_shadow.color);
            shade.fillRect({ {}, padded });
            shade.blur({ {}, padded }, m_shadow.radius);
            if (RefPtr<Image> shadow = shade.makeImage()) {
                context.setAlpha(alpha * m_shadow.opacity);
                context.drawImage(*shadow, { { -pad + m_shadow.offset.width, -pad + m_shadow.offset.height }, padded });
            }
            context.setAlpha(alpha);
            context.drawImage(*content, { { -pad, -pad }, padded });
        }
    } else
        renderLayer(context, alpha);
    context.restoreState();
}

void View::addAnimation(const LayerAnimation& animation, const String& key)
{
    // One animation per key: adding under a key in use replaces the old one and starts again from
    // now.
    removeAnimationForKey(key);
    m_animations.push_back({ key, animation, Clock::monotonicNow() });
}

void View::removeAnimationForKey(const String& key)
{
    std::erase_if(m_animations, [&](const RunningAnimation& running) { return running.key == key; });
}

// Looks up the key given to addAnimation(), not the animation's key path. No entry gives no value,
// as does an entry whose animation has none at this moment.
std::optional<double> View::presentationValue(const String& key) const
{
    for (const auto& running : m_animations) {
        if (running.key == key)
            return running.animation.valueAt(
                std::chrono::duration<double>(Clock::monotonicNow() - running.start).count());
    }
    return std::nullopt;
}

bool View::hasAnimationsInFlight() const
{
    auto now = Clock::monotonicNow();
    for (const auto& running : m_animations) {
        // The value is tested and not just the entry, because render() leaves animations in the
        // list after they have run out.
        if (running.animation.valueAt(std::chrono::duration<double>(now - running.start).count()))
            return true;
    }
    return std::any_of(m_subviews.begin(), m_subviews.end(),
        [](const RefPtr<View>& subview) { return subview->hasAnimationsInFlight(); });
}

const LayerAnimation* View::animationForKey(const String& key) const
{
    for (const auto& running : m_animations) {
        if (running.key == key)
            return &running.animation;
    }
    return nullptr;
}

RefPtr<Image> View::backgroundPatternImage() const
{
    return m_backgroundPattern;
}

void View::setBackgroundPatternImage(RefPtr<Image> image)
{
    m_backgroundPattern = std::move(image);
    setNeedsDisplay();
}

// Paints back to front: background colour, pattern, the view's content with its subviews, then the
// border over them all.
void View::renderLayer(GraphicsContext& context, double alpha)
{
    Rect box { {}, m_bounds.size };
    context.setAlpha(alpha);
    if (m_backgroundColor && m_backgroundColor->alpha() > 0) {
        context.setFillColor(*m_backgroundColor);
        context.beginPath();
        if (m_cornerRadius > 0)
            context.addRoundedRect(box, m_cornerRadius);
        else
            context.addRect(box);
        context.fillPath();
    }
    // A tile without width or height would keep the loops below from moving on.
    if (m_backgroundPattern && m_backgroundPattern->size().width > 0 && m_backgroundPattern->size().height > 0) {
        Size tile = m_backgroundPattern->size();
        context.saveState();
        if (m_cornerRadius > 0)
            context.clipToRoundedRect(box, m_cornerRadius);
        else
            context.clipToRect(box);
        // Tiles start at the top left corner and the clip cuts the last ones: 30 wide tiles in a
        // 100 wide box go at 0, 30, 60 and 90.
        for (double y = 0; y < box.size.height; y += tile.height) {
            for (double x = 0; x < box.size.width; x += tile.width)
                context.drawImage(*m_backgroundPattern, { { x, y }, tile });
        }
        context.restoreState();
    }
    // Confines the clip and the scroll shift to the content, so the border is drawn unclipped and
    // stays put.
    context.saveState();
    if (m_clipsToBounds) {
        if (m_cornerRadius > 0)
            context.clipToRoundedRect(box, m_cornerRadius);
        else
            context.clipToRect(box);
    }
    // The bounds origin is the scroll position: an origin of (0, 50) draws the content 50 higher,
    // while the background does not move.
    context.translate(-m_bounds.origin.x, -m_bounds.origin.y);
    renderContent(context, alpha);
    context.restoreState();
    if (m_borderWidth > 0 && m_borderColor) {
        context.setAlpha(alpha);
        context.setStrokeColor(*m_borderColor);
        context.setLineWidth(m_borderWidth);
        context.beginPath();
        // A stroke lies half on each side of its path, so the path moves in by half the width to
        // keep the border inside. A width of 2 on a 100 wide view gives a path 98 wide starting at
        // 1, with a corner radius of 8 cut to 7.
        double inset = m_borderWidth / 2;
        Rect edge { { inset, inset }, { m_bounds.size.width - m_borderWidth, m_bounds.size.height - m_borderWidth } };
        if (m_cornerRadius > 0)
            context.addRoundedRect(edge, std::max(0.0, m_cornerRadius - inset));
        else
            context.addRect(edge);
        context.strokePath();
    }
}

void View::renderContent(GraphicsContext& context, double alpha)
{
    // Saved around drawRect() so that what an override sets on the context does not reach the
    // subviews.
    context.saveState();
    context.setAlpha(alpha);
    drawRect(context, m_bounds);
    context.restoreState();
    // Cleared after drawRect(), so a request for display made while drawing is dropped.
    m_needsDisplay = false;
    for (auto& subview : m_subviews)
        subview->render(context, alpha);
}

// Draws through renderLayer(), so the view's own transform, animations, shadow and hidden state
// play no part, while those of its subviews do. A scale of 0 or less means the main screen's.
RefPtr<Image> View::snapshot(double scale)
{
    layoutIfNeeded();
    GraphicsContext context(m_bounds.size, scale > 0 ? scale : Screen::mainScale(), m_isOpaque);
    if (!context.isValid())
        return nullptr;
    renderLayer(context, m_alpha);
    return context.takeImage();
}

void View::drawHierarchy(GraphicsContext& context)
{
    layoutIfNeeded();
    // Clearing is skipped only when the background is sure to overwrite every pixel: full alpha,
    // square corners, an opaque colour and a context of exactly the view's size.
    bool covers = m_alpha >= 1 && m_cornerRadius <= 0 && m_backgroundColor && m_backgroundColor->alpha() >= 1
        && context.size() == m_bounds.size;
    if (!covers)
        context.clear();
    renderLayer(context, m_alpha);
}

bool View::writePNG(const String& path, double scale, String* error)
{
    RefPtr<Image> image = snapshot(scale);
    if (!image) {
        if (error)
            *error = "The view has no pixels to draw.";
        return false;
    }
    RefPtr<Data> png = ImageCodec::encodePNG(*image, error);
    // A failed encoding stops here, before anything is written to the path.
    return png && FileSystem::writeAtomically(path, std::span<const uint8_t>(png->bytes(), png->length()), error);
}

} // namespace Orvex
