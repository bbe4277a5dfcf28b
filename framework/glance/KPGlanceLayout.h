#pragma once

#include "runtime/Color.h"
#include <functional>
#include <optional>
#include <vector>

// The geometry of glance groups as pure functions of sizes, so that each rule is checked without views:
// how children are measured and stacked (fill modes, width shares), which of them stay visible when the
// group is too small, where dividers go, and how large icons and images are. The group and leaf views
// lay themselves out through these.
namespace KPGlanceLayout {

// Longer sides than this are taken as this: stored and expanded values are outside data.
constexpr double maximumLength = 4096;

// A length read from outside data: a finite number from 0 to maximumLength, anything else 0.
double length(double);
// A width share in percent read from its text: a finite number of at least 0, else 0.
double share(const Orvex::String&);

Orvex::Rect insetRect(Orvex::Rect, double inset);
// Where something aligned leading (0), centred (1) or trailing (2) starts in the room left beside it.
double alignedOffset(int64_t align, double room);
bool containsRect(Orvex::Rect outer, Orvex::Rect inner);
bool intersects(Orvex::Rect, Orvex::Rect);
// The union of the rectangles; the zero rectangle for none.
Orvex::Rect unionRect(const std::vector<Orvex::Rect>&);

// One child as the stacking sees it: its answer to a size offered (sizeThatFits) and its width share
// (0 without one).
struct Item {
    std::function<Orvex::Size(Orvex::Size)> measure;
    double share { 0 };
};

// The child rectangles of a vertical group in its content rectangle: fill 0 keeps each child's width
// (capped at the content), 1 gives the content width, 2 the widest child's width; any other fill 0.
std::vector<Orvex::Rect> verticalRects(Orvex::Rect content, const std::vector<Item>&, int64_t fill, double spacing);
// The child rectangles of a horizontal group: widths from the shares when any is set (scaled down when
// they add up to more than 100, the rest shared by the children without one), else as measured in the
// width left; heights by fill as widths are in a vertical group.
std::vector<Orvex::Rect> horizontalRects(Orvex::Rect content, const std::vector<Item>&, int64_t fill, double spacing);

// The widths fixed in advance by the shares, or none when no child has one.
std::optional<std::vector<double>> fixedWidths(double contentWidth, const std::vector<double>& shares, double spacing);

// Which children of a vertical group stay visible in its content: those inside it (grown by 1 point),
// walked from the bottom when aligned to the bottom; when none fits, the first that overlaps; then others
// that overlap while the visible union stays within it.
struct VerticalVisibility {
    std::vector<bool> visible;
    // The union of the visible frames.
    Orvex::Rect visibleUnion;
};
VerticalVisibility verticalVisibility(const std::vector<Orvex::Rect>& frames, Orvex::Rect content, bool fromBottom);

// The same for a horizontal group: the walk (from the right when aligned trailing) stops at the first
// child outside the content, which keeps its state (nullopt); a child past the right edge is cut to end
// there. Frames are changed in place.
std::vector<std::optional<bool>> horizontalVisibility(std::vector<Orvex::Rect>& frames, Orvex::Rect content, bool fromTrailing);

// The divider lines of a group between its shown children: one before each child after the first,
// in the middle of the spacing, centred on the child's content and as long as the longest content.
// `content` holds each child's content rectangle (empty when it has none); a hidden child ends the run.
struct Line {
    Orvex::Point from;
    Orvex::Point to;
};
std::vector<Line> dividers(bool horizontal, const std::vector<Orvex::Rect>& frames, const std::vector<Orvex::Rect>& content,
    const std::vector<bool>& hidden, double spacing, Orvex::Size groupSize, double inset);

// The side of a glance icon in points: its dimension × 0.9 in the widget, × 1.5 on a tablet.
double iconSide(double iconDimension, bool widget, bool tablet);

// The size a glance image asks for: a square of the dimension, the image's own size, a stripe across
// the offered width at most 50 points high, or fitted into the offered size; insets included.
Orvex::Size imageSizeThatFits(double dimension, Orvex::Size imageSize, double inset, Orvex::Size offered);
// The size an image is brought to before it is shown: a centred square fitted to the dimension, the
// custom size fitted, or the image's own size; never enlarged.
Orvex::Size preparedImageSize(double dimension, Orvex::Size imageSize, double customWidth, double customHeight);

} // namespace KPGlanceLayout
