/*
 * Computes where the children of a glance group go and how large icons and pictures are, without
 * touching a view or keeping state between calls. Stacking measures each child through its
 * callback and returns frames in child order; the visibility functions decide from such frames
 * which children show, and dividers places lines between them. Measured sizes pass through length
 * first, so NaN, infinity and huge answers do not reach the sums. Vectors that describe the same
 * children are read by one index and must be equally long.
 */
#include "glance/KPGlanceLayout.h"

#include "runtime/NumberText.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

namespace KPGlanceLayout {

double length(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return std::min(value, maximumLength);
}

double share(const String& text)
{
    if (text.isEmpty())
        return 0;
    // Read as the platform reads a number from text: the number it starts with, else 0.
    double parsed = NumberText::parseDouble(text.utf8());
    if (!std::isfinite(parsed) || parsed < 0)
        return 0;
    return std::min(parsed, 1e6);
}

Rect insetRect(Rect rect, double inset)
{
    // A negative inset grows the rectangle, as the visibility functions do with -1; an inset above
    // half a side gives a negative size, which callers must expect.
    return { { rect.origin.x + inset, rect.origin.y + inset }, { rect.size.width - 2 * inset, rect.size.height - 2 * inset } };
}

double alignedOffset(int64_t align, double room)
{
    if (align == 2)
        return room;
    return align == 1 ? room / 2 : 0;
}

bool containsRect(Rect outer, Rect inner)
{
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y
        && inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width
        && inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

bool intersects(Rect a, Rect b)
{
    // The comparisons are strict: rectangles that only touch do not intersect, whereas
    // containsRect accepts shared edges.
    return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width
        && a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

Rect unionRect(const std::vector<Rect>& rects)
{
    if (rects.empty())
        return {};
    double left = rects[0].origin.x, top = rects[0].origin.y;
    double right = left + rects[0].size.width, bottom = top + rects[0].size.height;
    for (const Rect& rect : rects) {
        left = std::min(left, rect.origin.x);
        top = std::min(top, rect.origin.y);
        right = std::max(right, rect.origin.x + rect.size.width);
        bottom = std::max(bottom, rect.origin.y + rect.size.height);
    }
    return { { left, top }, { right - left, bottom - top } };
}

static Size measured(const Item& item, Size offered)
{
    if (!item.measure)
        return {};
    Size size = item.measure(offered);
    return { length(size.width), length(size.height) };
}

std::vector<Rect> verticalRects(Rect content, const std::vector<Item>& items, int64_t fill, double spacing)
{
    std::vector<Rect> rects;
    rects.reserve(items.size());
    double y = content.origin.y;
    double widest = 0;
    for (const Item& item : items) {
        // Each child is offered the whole content size, not the height left, so the stack may run
        // past the bottom; verticalVisibility works with such frames.
        Size size = measured(item, content.size);
        double width = 0;
        if (fill == 0 || fill == 2)
            width = std::min(size.width, content.size.width);
        else if (fill == 1)
            width = content.size.width;
        width = std::max(width, 0.0);
        widest = std::max(widest, width);
        rects.push_back({ { content.origin.x, y }, { width, size.height } });
        y += size.height + spacing;
    }
    // The widest width is known only after the loop, so fill 2 needs a second pass.
    if (fill == 2) {
        for (Rect& rect : rects)
            rect.size.width = widest;
    }
    return rects;
}

std::optional<std::vector<double>> fixedWidths(double contentWidth, const std::vector<double>& shares, double spacing)
{
    double total = 0;
    size_t withoutShare = 0;
    for (double share : shares) {
        total += share;
        withoutShare += share == 0;
    }
    // An empty list also leaves here, before shares.size() - 1 could wrap around.
    if (!(total > 0))
        return std::nullopt;
    // Shares of 100 and 50 add up to 150, so each is scaled by 2/3: 200 available points split
    // into about 133 and 67, with nothing left for children without a share.
    double factor = total > 100 ? 100 / total : 1;
    double available = contentWidth - double(shares.size() - 1) * spacing;
    // For shares 50, 0 and 0 in a width of 210 with spacing 5, 200 points are available: the first
    // child gets 100 and the others 50 each.
    double rest = withoutShare ? (available - available * factor * total / 100) / double(withoutShare) : 0;
    std::vector<double> widths;
    widths.reserve(shares.size());
    for (double share : shares)
        widths.push_back(std::max(0.0, share > 0 ? available * factor * share / 100 : rest));
    return widths;
}

std::vector<Rect> horizontalRects(Rect content, const std::vector<Item>& items, int64_t fill, double spacing)
{
    std::vector<double> shares;
    shares.reserve(items.size());
    for (const Item& item : items)
        shares.push_back(std::isfinite(item.share) && item.share > 0 ? item.share : 0);
    std::optional<std::vector<double>> fixed = items.empty() ? std::nullopt : fixedWidths(content.size.width, shares, spacing);
    std::vector<Rect> rects;
    rects.reserve(items.size());
    double x = content.origin.x;
    double remaining = content.size.width;
    double tallest = 0;
    for (size_t index = 0; index < items.size(); ++index) {
        // A fixed width is both offered and used, so measuring then settles only the height.
        // Otherwise a child is offered what is left, 25 of 100 after one 70 wide and spacing 5,
        // and its answer is not cut to that here.
        double offeredWidth = fixed ? (*fixed)[index] : remaining;
        Size size = measured(items[index], { offeredWidth, content.size.height });
        double width = fixed ? (*fixed)[index] : size.width;
        double height = 0;
        if (fill == 0 || fill == 2)
            height = std::min(size.height, content.size.height);
        else if (fill == 1)
            height = content.size.height;
        height = std::max(height, 0.0);
        tallest = std::max(tallest, height);
        rects.push_back({ { x, content.origin.y }, { width, height } });
        x += width + spacing;
        remaining = std::max(0.0, remaining - width - spacing);
    }
    if (fill == 2) {
        for (Rect& rect : rects)
            rect.size.height = tallest;
    }
    return rects;
}

VerticalVisibility verticalVisibility(const std::vector<Rect>& frames, Rect content, bool fromBottom)
{
    // The extra point on each side lets a child that overruns the content by up to a point still
    // count as inside.
    Rect edge = insetRect(content, -1);
    VerticalVisibility result;
    result.visible.assign(frames.size(), false);
    std::vector<size_t> order(frames.size());
    for (size_t index = 0; index < frames.size(); ++index)
        order[index] = fromBottom ? frames.size() - 1 - index : index;
    std::vector<size_t> candidates;
    bool anyVisible = false;
    for (size_t index : order) {
        if (containsRect(edge, frames[index])) {
            // The first visible frame replaces the zero rectangle, which would otherwise pull the
            // union to the origin.
            result.visibleUnion = anyVisible ? unionRect({ result.visibleUnion, frames[index] }) : frames[index];
            result.visible[index] = true;
            anyVisible = true;
        } else if (intersects(edge, frames[index])) {
            candidates.push_back(index);
        }
    }
    size_t first = 0;
    // With nothing fully inside, the first overlapping child in walking order is shown even if it
    // is too large, so the group is not left blank.
    if (!anyVisible && !candidates.empty()) {
        result.visible[candidates[0]] = true;
        result.visibleUnion = frames[candidates[0]];
        first = 1;
    }
    for (size_t position = first; position < candidates.size(); ++position) {
        size_t index = candidates[position];
        Rect grown = unionRect({ result.visibleUnion, frames[index] });
        // Sizes are compared, not positions: in a content from 0 to 100, frames at 50–90 and
        // 95–103 have a union 53 high, and both show.
        if (grown.size.width <= edge.size.width && grown.size.height <= edge.size.height) {
            result.visible[index] = true;
            result.visibleUnion = grown;
        }
    }
    return result;
}

std::vector<std::optional<bool>> horizontalVisibility(std::vector<Rect>& frames, Rect content, bool fromTrailing)
{
    Rect edge = insetRect(content, -1);
    double edgeRight = edge.origin.x + edge.size.width;
    std::vector<std::optional<bool>> shown(frames.size());
    bool anyShown = false;
    for (size_t step = 0; step < frames.size(); ++step) {
        size_t index = fromTrailing ? frames.size() - 1 - step : step;
        Rect& frame = frames[index];
        // Touching edges count as meeting here, unlike in intersects; the first miss ends the walk
        // and leaves the remaining entries empty.
        bool meets = frame.origin.x <= edgeRight && edge.origin.x <= frame.origin.x + frame.size.width
            && frame.origin.y <= edge.origin.y + edge.size.height && edge.origin.y <= frame.origin.y + frame.size.height;
        if (!meets)
            break;
        // The first child met is shown uncut, whatever its size.
        if (!anyShown || containsRect(edge, frame)) {
            shown[index] = true;
            anyShown = true;
        } else if (frame.origin.x + frame.size.width > edgeRight) {
            // edgeRight includes the extra point, so taking 1 off ends the child at the content's
            // own right edge: at x 70 in a content from 0 to 100, a width of 50 becomes 30.
            frame.size.width = std::max(0.0, edgeRight - 1 - frame.origin.x);
            shown[index] = true;
        } else {
            shown[index] = false;
        }
    }
    return shown;
}

std::vector<Line> dividers(bool horizontal, const std::vector<Rect>& frames, const std::vector<Rect>& content,
    const std::vector<bool>& hidden, double spacing, Size groupSize, double inset)
{
    std::vector<Line> lines;
    double widest = 0, tallest = 0;
    // Only the run before the first hidden child sets the longest side; when the very first child
    // is hidden, both stay 0 and a line takes the length of its own child's content.
    for (size_t index = 0; index < frames.size() && !hidden[index]; ++index) {
        widest = std::max(widest, content[index].size.width);
        tallest = std::max(tallest, content[index].size.height);
    }
    for (size_t index = 1; index < frames.size(); ++index) {
        if (hidden[index])
            break;
        // True only for a hidden first child, since a later one would already have ended the loop.
        if (hidden[index - 1])
            continue;
        const Rect& frame = frames[index];
        const Rect& inner = content[index];
        bool empty = inner.size.width <= 0 || inner.size.height <= 0;
        if (horizontal) {
            double x = frame.origin.x - spacing / 2;
            double top = frame.origin.y, extent = groupSize.height - 2 * inset;
            if (!empty) {
                // Centres the longest length on this child: with tallest 40 and a content 20 high
                // at y 10, the line runs from 0 to 40.
                top = tallest > inner.size.height ? inner.origin.y - (tallest - inner.size.height) / 2 : inner.origin.y;
                extent = std::max(tallest, inner.size.height);
            }
            lines.push_back({ { x, top }, { x, top + extent } });
        } else {
            double y = frame.origin.y - spacing / 2;
            double left = frame.origin.x, extent = groupSize.width - 2 * inset;
            if (!empty) {
                left = widest > inner.size.width ? inner.origin.x - (widest - inner.size.width) / 2 : inner.origin.x;
                extent = std::max(widest, inner.size.width);
            }
            lines.push_back({ { left, y }, { left + extent, y } });
        }
    }
    return lines;
}

double iconSide(double iconDimension, bool widget, bool tablet)
{
    double side = length(iconDimension);
    // The widget factor wins on a tablet too: 30 gives 27 in the widget and 45 on a tablet outside
    // it.
    if (widget)
        return side * 0.9;
    return tablet ? side * 1.5 : side;
}

static Size fittedWithin(Size size, Size bounds)
{
    if (size.width <= 0 || size.height <= 0)
        return {};
    if (size.width <= bounds.width && size.height <= bounds.height)
        return size;
    // The smaller ratio keeps the proportions and fits both sides: 200 × 100 in 50 × 50 becomes 50
    // × 25.
    double factor = std::min(bounds.width / size.width, bounds.height / size.height);
    return { size.width * factor, size.height * factor };
}

Size preparedImageSize(double dimension, Size imageSize, double customWidth, double customHeight)
{
    Size image { length(imageSize.width), length(imageSize.height) };
    if (std::isfinite(dimension) && dimension > 0) {
        // The square is as large as the shorter side, so 300 × 200 at dimension 60 gives 60 × 60,
        // but 40 × 80 gives only 40 × 40.
        double side = std::min(image.width, image.height);
        double target = length(dimension);
        return fittedWithin({ side, side }, { target, target });
    }
    if (dimension == -2) {
        double width = length(customWidth) >= 1 ? length(customWidth) : 30;
        double height = length(customHeight) >= 1 ? length(customHeight) : 30;
        return fittedWithin(image, { width, height });
    }
    return image;
}

Size imageSizeThatFits(double dimension, Size imageSize, double inset, Size offered)
{
    double margin = 2 * length(inset);
    if (dimension == -1)
        return { length(offered.width), std::min(length(offered.height), 50.0) };
    Size intrinsic = std::isfinite(dimension) && dimension > 0
        ? Size { length(dimension) + margin, length(dimension) + margin }
        : Size { length(imageSize.width) + margin, length(imageSize.height) + margin };
    // The inset is part of the size being scaled down, and a negative offer counts as 0.
    if (intrinsic.width > offered.width || intrinsic.height > offered.height)
        return UIImageExtended::fitImageSize(intrinsic, { std::max(0.0, offered.width), std::max(0.0, offered.height) });
    return intrinsic;
}

} // namespace KPGlanceLayout
