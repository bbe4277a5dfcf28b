/*
 * Builds a tree of views that mirrors a tree of glance groups, places the subviews and paints the
 * group's own decoration around them. Setting a group creates the subviews at once; layout then
 * has KPGlanceLayout turn their measured sizes into frames, aligns those and hides what falls
 * outside. Measured frames and subviews are matched by index, so both lists keep one order.
 * Dividers and hit testing read the frames and hidden flags that layout left behind, so their
 * results are current only after a layout pass.
 */
#include "glance/KPGlanceGroupView.h"

#include "glance/KPGlance.h"
#include "glance/KPGlanceGroup.h"
#include "glance/KPGlanceLayout.h"
#include "image/GraphicsContext.h"
#include "model/KPAction.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceGroupView)

KPGlanceGroupView::KPGlanceGroupView()
{
    // The background may be missing or have rounded corners, so what lies behind the view has to
    // show through.
    setOpaque(false);
    setClipsToBounds(true);
}

KPGlanceGroupView::~KPGlanceGroupView() = default;

// Replaces all subviews and recurses through nested group views, so one call at the root builds
// the whole tree. Layout and drawing are only requested here and happen later.
void KPGlanceGroupView::setGlanceGroup(RefPtr<KPGlanceGroup> group)
{
    m_glanceGroup = std::move(group);
    // Walks a copy of the list, because removing a subview changes the list being iterated.
    for (RefPtr<View> subview : std::vector<RefPtr<View>>(subviews()))
        subview->removeFromSuperview();
    if (!m_glanceGroup) {
        // Clearing the group also clears the base colour, so a host that reuses the view must call
        // setColor again before it sets the next group.
        m_color = nullptr;
        setNeedsLayout();
        setNeedsDisplay();
        return;
    }
    // A group with its own background hands its children a text colour derived from that
    // background. Only the children get it: m_color stays as it was, and this group's button and
    // dividers still use it.
    RefPtr<Color> base = m_color;
    if (m_glanceGroup->backgroundColor() != 0) {
        RefPtr<Color> fill = KPGlanceObject::color(m_glanceGroup->backgroundColor());
        base = UIColorExtended::textColor(fill.get());
    }
    for (const auto& child : m_glanceGroup->children()) {
        if (auto* group = dynamic_cast<KPGlanceGroup*>(child.get())) {
            // A skipped group leaves no subview and takes no space, so the index of a subview can
            // differ from the index of its child.
            if (!group->isAvailable(m_glanceSize))
                continue;
            auto nested = make<KPGlanceGroupView>();
            nested->setColor(base);
            nested->setAction(m_action);
            nested->setGlanceSize(m_glanceSize);
            nested->setShowBorder(m_showBorder);
            // This builds the nested subviews immediately from the colour, action, size and border
            // flag, so those four are set before it. The background only affects drawing and can
            // follow.
            nested->setGlanceGroup(RefPtr<KPGlanceGroup>(group));
            nested->setBackground(group->backgroundFill());
            nested->setBackgroundRoundCorners(group->backgroundRoundCorners());
            addSubview(nested);
            continue;
        }
        // A child that answers null here is left out of the layout altogether.
        if (RefPtr<View> renderer = child->createRenderer()) {
            child->setupRenderer(*renderer, base.get(), m_action.get(), m_showBorder);
            addSubview(renderer);
        }
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void KPGlanceGroupView::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    setNeedsDisplay();
}

void KPGlanceGroupView::setBackground(RefPtr<Color> color)
{
    m_background = std::move(color);
    setNeedsDisplay();
}

double KPGlanceGroupView::inset() const
{
    return m_glanceGroup ? KPGlanceLayout::length(m_glanceGroup->inset()) : 0;
}

double KPGlanceGroupView::spacing() const
{
    if (!m_glanceGroup)
        return 0;
    // The 3 points for the divider are added after length() has converted the stored spacing, so
    // they are not converted themselves.
    return KPGlanceLayout::length(m_glanceGroup->spacing()) + (m_glanceGroup->showDivider() ? 3 : 0);
}

Rect KPGlanceGroupView::contentRect() const
{
    return KPGlanceLayout::insetRect({ {}, bounds().size }, inset());
}

bool KPGlanceGroupView::isButton() const
{
    return m_glanceGroup && !m_glanceGroup->workflowUID().isEmpty();
}

// Describes the subviews for KPGlanceLayout in subview order. Measuring a nested group view runs
// this again one level down, so sizes are computed from the leaves upwards.
static std::vector<KPGlanceLayout::Item> layoutItems(const View& view)
{
    std::vector<KPGlanceLayout::Item> items;
    items.reserve(view.subviews().size());
    for (const auto& subview : view.subviews()) {
        KPGlanceLayout::Item item;
        View* measured = subview.get();
        // The closure holds a plain pointer, so the items must not outlive the subviews; the
        // callers use them up within one layout call.
        item.measure = [measured](Size offered) { return measured->sizeThatFits(offered); };
        // Only nested groups have a width share; leaves keep the item's default.
        if (auto* group = dynamic_cast<KPGlanceGroupView*>(measured); group && group->glanceGroup())
            item.share = KPGlanceLayout::share(group->glanceGroup()->width());
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<Rect> KPGlanceGroupView::verticalViewRects(Rect content) const
{
    // Without a group the fill is 0, which is FillNone.
    int64_t fill = m_glanceGroup ? m_glanceGroup->fill() : 0;
    return KPGlanceLayout::verticalRects(content, layoutItems(*this), fill, spacing());
}

std::vector<Rect> KPGlanceGroupView::horizontalViewRects(Rect content) const
{
    int64_t fill = m_glanceGroup ? m_glanceGroup->fill() : 0;
    return KPGlanceLayout::horizontalRects(content, layoutItems(*this), fill, spacing());
}

// Lays the subviews out in the offered size less the margin, then adds the margin back on both
// sides: a union of 60 by 20 with a margin of 4 answers 68 by 28. The union is taken before any
// alignment.
Size KPGlanceGroupView::sizeThatFits(Size size) const
{
    double margin = inset();
    Rect content = KPGlanceLayout::insetRect({ {}, size }, margin);
    bool horizontal = m_glanceGroup && m_glanceGroup->glanceOrientation() == KPGlanceGroup::Horizontal;
    Rect united = KPGlanceLayout::unionRect(horizontal ? horizontalViewRects(content) : verticalViewRects(content));
    return { united.size.width + 2 * margin, united.size.height + 2 * margin };
}

void KPGlanceGroupView::layoutSubviews()
{
    // Any orientation other than Horizontal, and a missing group, stacks vertically.
    if (m_glanceGroup && m_glanceGroup->glanceOrientation() == KPGlanceGroup::Horizontal)
        layoutSubviewsHorizontal();
    else
        layoutSubviewsVertical();
}

void KPGlanceGroupView::layoutSubviewsVertical()
{
    Rect content = contentRect();
    std::vector<Rect> frames = verticalViewRects(content);
    Rect united = KPGlanceLayout::unionRect(frames);
    int32_t verticalAlign = m_glanceGroup ? m_glanceGroup->verticalAlign() : 0;
    int32_t horizontalAlign = m_glanceGroup ? m_glanceGroup->horizontalAlign() : 0;
    // One offset moves the whole stack, which keeps the spacing between its frames, while the
    // horizontal position is worked out for each frame from its own width.
    double offset = KPGlanceLayout::alignedOffset(verticalAlign, content.size.height - united.size.height);
    for (Rect& frame : frames) {
        frame.origin.y += offset;
        frame.origin.x = content.origin.x + KPGlanceLayout::alignedOffset(horizontalAlign, content.size.width - frame.size.width);
    }
    // Visibility is judged on the aligned frames, so it has to follow the loop above.
    auto visibility = KPGlanceLayout::verticalVisibility(frames, content, verticalAlign == KPGlanceGroup::Trailing);
    bool allVisible = std::all_of(visibility.visible.begin(), visibility.visible.end(), [](bool visible) { return visible; });
    double shift = 0;
    // When a centred stack loses some views, the rest are centred again. With content from 0 to
    // 100 and a visible part from 10 to 70, the shift is 0 + (100 - 60) / 2 - 10 = 10, which puts
    // that part at 20 to 80.
    if (verticalAlign == KPGlanceGroup::Center && !allVisible)
        shift = content.origin.y + (content.size.height - visibility.visibleUnion.size.height) / 2 - visibility.visibleUnion.origin.y;
    const auto& views = subviews();
    for (size_t index = 0; index < views.size() && index < frames.size(); ++index) {
        Rect frame = frames[index];
        frame.origin.y += shift;
        views[index]->setFrame(frame);
        views[index]->setHidden(!visibility.visible[index]);
    }
}

void KPGlanceGroupView::layoutSubviewsHorizontal()
{
    Rect content = contentRect();
    std::vector<Rect> frames = horizontalViewRects(content);
    Rect united = KPGlanceLayout::unionRect(frames);
    int32_t verticalAlign = m_glanceGroup ? m_glanceGroup->verticalAlign() : 0;
    int32_t horizontalAlign = m_glanceGroup ? m_glanceGroup->horizontalAlign() : 0;
    // The mirror of the vertical case: the row moves as one, and each frame is aligned vertically
    // by its own height. Views that remain visible are not centred again.
    double offset = KPGlanceLayout::alignedOffset(horizontalAlign, content.size.width - united.size.width);
    for (Rect& frame : frames) {
        frame.origin.x += offset;
        frame.origin.y = content.origin.y + KPGlanceLayout::alignedOffset(verticalAlign, content.size.height - frame.size.height);
    }
    auto shown = KPGlanceLayout::horizontalVisibility(frames, content, horizontalAlign == KPGlanceGroup::Trailing);
    const auto& views = subviews();
    for (size_t index = 0; index < views.size() && index < frames.size(); ++index) {
        views[index]->setFrame(frames[index]);
        // An entry without a value leaves the subview's hidden flag as it was.
        if (shown[index])
            views[index]->setHidden(!*shown[index]);
    }
}

Rect KPGlanceGroupView::meaningfulFrameForView(const View& view) const
{
    auto* group = dynamic_cast<const KPGlanceGroupView*>(&view);
    if (!group)
        return view.frame();
    if (group->isButton())
        return KPGlanceLayout::insetRect(view.frame(), group->inset());
    // Grows the union in the nested group's own coordinates. An empty rectangle is replaced by the
    // next one and never stretches a real one: an empty one at 0,0 followed by 20 by 20 at 10,5
    // gives the latter, not 30 by 25 from the corner.
    std::optional<Rect> united;
    for (const auto& subview : group->subviews()) {
        Rect inner = group->meaningfulFrameForView(*subview);
        bool positive = inner.size.width > 0 && inner.size.height > 0;
        if (!united || united->size.width <= 0 || united->size.height <= 0)
            united = inner;
        else if (positive)
            united = KPGlanceLayout::unionRect({ *united, inner });
    }
    Rect result = united.value_or(Rect {});
    // Moves the union into the coordinates of the view's parent. A group view without subviews
    // yields an empty rectangle at its own origin.
    Point origin = view.frame().origin;
    return { { result.origin.x + origin.x, result.origin.y + origin.y }, result.size };
}

std::vector<RefPtr<KPGlanceGroupView>> KPGlanceGroupView::buttonGroupViews()
{
    std::vector<RefPtr<KPGlanceGroupView>> found;
    // A hidden view ends the search for its whole subtree, so buttons inside it cannot be hit.
    if (isHidden())
        return found;
    // Adding itself before its descendants gives the order that buttonGroupViewAtPoint relies on.
    if (isButton())
        found.emplace_back(this);
    for (const auto& subview : subviews()) {
        if (auto* group = dynamic_cast<KPGlanceGroupView*>(subview.get())) {
            auto below = group->buttonGroupViews();
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

RefPtr<KPGlanceGroupView> KPGlanceGroupView::buttonGroupViewAtPoint(Point point)
{
    RefPtr<KPGlanceGroupView> hit;
    for (const auto& button : buttonGroupViews()) {
        // The button's inset does not count as a hit. The right and bottom edges are excluded: an
        // area 40 wide starting at 4 takes x from 4 up to, but not including, 44.
        Rect area = button->contentRect();
        Point local = button->convertPointFromView(point, this);
        if (local.x >= area.origin.x && local.y >= area.origin.y && local.x < area.origin.x + area.size.width
            && local.y < area.origin.y + area.size.height)
            hit = button;
    }
    return hit;
}

RefPtr<Color> KPGlanceGroupView::borderColor() const
{
    if (m_glanceGroup && m_glanceGroup->glanceOrientation() == KPGlanceGroup::Horizontal)
        return SystemColors::yellow();
    return m_color;
}

// Paints from back to front: background, button, dividers, outline.
void KPGlanceGroupView::drawRect(GraphicsContext& context, Rect)
{
    if (m_background) {
        context.setFillColor(*m_background);
        Rect whole { {}, frame().size };
        if (m_backgroundRoundCorners)
            context.fillRoundedRect(whole, 3);
        else
            context.fillRect(whole);
    }
    if (isButton()) {
        // A group that belongs to no glance still gets its button drawn.
        RefPtr<KPGlance> root = m_glanceGroup->glance();
        if (!root || !root->hideWorkflowButtons())
            drawButtonBackground(context);
    }
    if (m_glanceGroup && m_glanceGroup->showDivider())
        drawDividers(context);
    if (m_showBorder)
        drawBorder(context);
}

void KPGlanceGroupView::drawButtonBackground(GraphicsContext& context) const
{
    if (!m_color)
        return;
    // Pressing doubles the opacity from 0.05 to 0.1.
    context.setFillColor(*m_color->withAlpha(m_pressed ? 0.1 : 0.05));
    context.fillRoundedRect(contentRect(), 3);
}

// Relies on drawRect having checked that there is a group.
void KPGlanceGroupView::drawDividers(GraphicsContext& context) const
{
    if (!m_color)
        return;
    // The three lists run in parallel, one entry for each subview, hidden ones included.
    std::vector<Rect> frames, content;
    std::vector<bool> hidden;
    for (const auto& subview : subviews()) {
        frames.push_back(subview->frame());
        content.push_back(meaningfulFrameForView(*subview));
        hidden.push_back(subview->isHidden());
    }
    bool horizontal = m_glanceGroup->glanceOrientation() == KPGlanceGroup::Horizontal;
    auto lines = KPGlanceLayout::dividers(horizontal, frames, content, hidden, spacing(), frame().size, inset());
    context.setStrokeColor(*m_color->withAlpha(0.2));
    context.setLineWidth(0.5);
    for (const auto& line : lines) {
        context.beginPath();
        context.moveTo(line.from);
        context.lineTo(line.to);
        context.strokePath();
    }
}

void KPGlanceGroupView::drawBorder(GraphicsContext& context) const
{
    RefPtr<Color> color = borderColor();
    if (!color)
        return;
    context.setStrokeColor(*color->withAlpha(0.5));
    context.setLineWidth(1);
    context.setLineDash({ 1, 1 });
    context.beginPath();
    // A stroke is centred on its path, so moving in half its width of 1 keeps the outline inside
    // the content.
    context.addRect(KPGlanceLayout::insetRect(contentRect(), 0.5));
    context.strokePath();
    // Restores solid lines for later strokes in this context.
    context.setLineDash({});
}
