/*
 * Checks the arithmetic that places the children of a glance, on bare numbers without a view, a
 * font or a picture. An item is a measuring function plus a share, so a test decides exactly what
 * a child answers to an offered size. The results follow the path of a layout: children become
 * rectangles by fill, share and spacing, rectangles are then shown, trimmed or hidden at the edge
 * of the content, and dividers go into the gaps that remain. Further tests cover the bounding of
 * numbers from stored data and the sizes of icons and images.
 */
#include "glance/KPGlanceLayout.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Orvex;
namespace Layout = KPGlanceLayout;

namespace {

// Ignores the offer, so any limit seen in a result was set by the layout and not by the child. A
// share of 0 means the child asks for none.
Layout::Item fixedItem(double width, double height, double share = 0)
{
    return { [=](Size) { return Size { width, height }; }, share };
}

// A child that takes what it is offered, up to its own size.
Layout::Item flexibleItem(double width, double height)
{
    // Only the width yields to the offer; the height is returned as it is.
    return { [=](Size offered) { return Size { std::min(width, offered.width), height }; }, 0 };
}

std::vector<double> widthsOf(const std::vector<Rect>& rects)
{
    std::vector<double> widths;
    for (const Rect& rect : rects)
        widths.push_back(rect.size.width);
    return widths;
}

std::vector<double> heightsOf(const std::vector<Rect>& rects)
{
    std::vector<double> heights;
    for (const Rect& rect : rects)
        heights.push_back(rect.size.height);
    return heights;
}

// These two stand for what unchecked data can bring. NaN equals nothing, itself included, so
// results are tested with isfinite rather than compared with it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(GlanceLayout, VerticalFillsSetTheWidths)
{
    Rect content { { 10, 20 }, { 100, 200 } };
    std::vector<Layout::Item> items { fixedItem(40, 10), fixedItem(150, 20), fixedItem(70, 30) };
    // Fill 0 keeps each child's width up to the content's 100, so 150 becomes 100. Fill 2 takes
    // the widest child, here also cut from 150 to 100, which is why it matches fill 1. An unknown
    // fill such as 7 gives zero widths instead of falling back to another fill.
    struct Case {
        int64_t fill;
        std::vector<double> widths;
    } cases[] = {
        { 0, { 40, 100, 70 } },
        { 1, { 100, 100, 100 } },
        { 2, { 100, 100, 100 } },
        { 7, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(widthsOf(Layout::verticalRects(content, items, c.fill, 5)), c.widths) << "fill " << c.fill;
    // Here the widest child, 70, is narrower than the content, so Equal can be told from filling
    // the full 100.
    auto equal = Layout::verticalRects(content, { fixedItem(40, 10), fixedItem(70, 20) }, 2, 0);
    EXPECT_EQ(widthsOf(equal), (std::vector<double> { 70, 70 })) << "Equal gives every child the widest width";
    auto stacked = Layout::verticalRects(content, items, 0, 5);
    EXPECT_EQ(stacked[0].origin, (Point { 10, 20 }));
    // The content starts at 20: 20 + 10 + 5 of spacing gives 35, and 35 + 20 + 5 gives 60.
    EXPECT_EQ(stacked[1].origin.y, 35);
    EXPECT_EQ(stacked[2].origin.y, 60);
}

TEST(GlanceLayout, HorizontalSharesDivideTheWidth)
{
    Rect content { {}, { 200, 50 } };
    // Shares are percentages of the width left after spacing, and children without one split the
    // rest evenly. With 50, 0 and 0 the first gets 100 of 200 and the others 50 each. Shares above
    // 100 in total are scaled down: 150 and 50 add up to 200, so they count as 75 and 25 percent,
    // giving 150 and 50 and leaving 0. With a spacing of 20, half of 180 is 90.
    struct Case {
        const char* name;
        std::vector<double> shares;
        double spacing;
        std::vector<double> widths;
    } cases[] = {
        { "30 and 70", { 30, 70 }, 0, { 60, 140 } },
        { "100 and 100 are scaled down", { 100, 100 }, 0, { 100, 100 } },
        { "half of one of three", { 50, 0, 0 }, 0, { 100, 50, 50 } },
        { "a full share leaves nothing", { 100, 0 }, 0, { 200, 0 } },
        { "more than full leaves nothing", { 150, 50, 0 }, 0, { 150, 50, 0 } },
        { "spacing comes off first", { 50, 50 }, 20, { 90, 90 } },
    };
    for (const auto& c : cases) {
        std::vector<Layout::Item> items;
        for (double share : c.shares)
            items.push_back(fixedItem(10, 10, share));
        EXPECT_EQ(widthsOf(Layout::horizontalRects(content, items, 0, c.spacing)), c.widths) << c.name;
    }
    // The first child takes its 150, so the second is offered 200 - 150 - 10 = 40 and starts at
    // 160. The order of the children therefore decides who gives way.
    auto free = Layout::horizontalRects(content, { flexibleItem(150, 10), flexibleItem(150, 10) }, 0, 10);
    EXPECT_EQ(widthsOf(free), (std::vector<double> { 150, 40 })) << "without shares each takes what is left";
    EXPECT_EQ(free[1].origin.x, 160);
}

TEST(GlanceLayout, HorizontalFillsSetTheHeights)
{
    Rect content { {}, { 200, 50 } };
    std::vector<Layout::Item> items { fixedItem(20, 10), fixedItem(20, 80), fixedItem(20, 30) };
    // Fill 0 keeps each height but cuts 80 to the content's 50. That tallest child is also why
    // Equal, fill 2, comes out at 50 for all three.
    EXPECT_EQ(heightsOf(Layout::horizontalRects(content, items, 0, 0)), (std::vector<double> { 10, 50, 30 }));
    EXPECT_EQ(heightsOf(Layout::horizontalRects(content, items, 1, 0)), (std::vector<double> { 50, 50, 50 }));
    EXPECT_EQ(heightsOf(Layout::horizontalRects(content, items, 2, 0)), (std::vector<double> { 50, 50, 50 }));
}

TEST(GlanceLayout, SharesAndLengthsFromOutsideDataAreFiniteAndBounded)
{
    // A trailing percent sign is accepted, a negative share counts as 0, and text that is no
    // finite number counts as 0 as well; 1e400 is too large for a double.
    struct Case {
        const char* text;
        double share;
    } shares[] = {
        { "50", 50 }, { "50%", 50 }, { "-20", 0 }, { "nan", 0 }, { "inf", 0 }, { "1e400", 0 }, { "", 0 }, { "wide", 0 },
    };
    for (const auto& c : shares)
        EXPECT_EQ(Layout::share(c.text), c.share) << c.text;
    // An infinite length becomes 0 and not the maximum; the cap is for finite numbers that are
    // merely too large, such as 1e9 below.
    for (double bad : { notANumber, infinity, -infinity, -5.0 })
        EXPECT_EQ(Layout::length(bad), 0) << bad;
    EXPECT_EQ(Layout::length(1e9), Layout::maximumLength);
    // A share that does not read as a number counts as none: the other children share what is left.
    Rect content { {}, { 200, 50 } };
    auto rects = Layout::horizontalRects(content, { fixedItem(10, 10, notANumber), fixedItem(10, 10, 50) }, 0, 0);
    EXPECT_EQ(widthsOf(rects), (std::vector<double> { 100, 100 }));
    // Width, height and spacing are bad all at once. NaN spreads through every sum it enters, so
    // one that slipped through would spoil the rectangles of the children after it too.
    for (const Rect& rect : Layout::verticalRects(content, { fixedItem(notANumber, infinity) }, 0, notANumber))
        EXPECT_TRUE(std::isfinite(rect.size.width) && std::isfinite(rect.size.height));
}

TEST(GlanceLayout, VerticalCutOffShowsWhatFits)
{
    Rect content { {}, { 100, 50 } };
    // The third child spans 40 to 60 and passes the edge at 50. A child that fits only in part is
    // left out whole, not trimmed as in the horizontal case.
    std::vector<Rect> frames { { { 0, 0 }, { 100, 20 } }, { { 0, 20 }, { 100, 20 } }, { { 0, 40 }, { 100, 20 } } };
    auto top = Layout::verticalVisibility(frames, content, false);
    EXPECT_EQ(top.visible, (std::vector<bool> { true, true, false })) << "the child over the edge is left out";
    // The same three children moved up by 10 so that the last ends at 50; now the first one starts
    // at -10 and falls out.
    std::vector<Rect> fromBottom { { { 0, -10 }, { 100, 20 } }, { { 0, 10 }, { 100, 20 } }, { { 0, 30 }, { 100, 20 } } };
    EXPECT_EQ(Layout::verticalVisibility(fromBottom, content, true).visible, (std::vector<bool> { false, true, true }))
        << "aligned to the bottom, the bottom children win";
    std::vector<Rect> tooTall { { { 0, 0 }, { 100, 80 } }, { { 0, 80 }, { 100, 20 } } };
    auto tall = Layout::verticalVisibility(tooTall, content, false);
    EXPECT_EQ(tall.visible, (std::vector<bool> { true, false })) << "the first overlapping child shows when nothing fits";
    // The union keeps the full height of 80 although the content is only 50 high.
    EXPECT_EQ(tall.visibleUnion, tooTall[0]);
}

TEST(GlanceLayout, HorizontalCutOffTrimsAtTheRightEdge)
{
    Rect content { {}, { 100, 30 } };
    // The call changes these frames in place, which is why they are not const: the second spans 60
    // to 120 and is cut to 40 wide.
    std::vector<Rect> frames { { { 0, 0 }, { 60, 30 } }, { { 60, 0 }, { 60, 30 } }, { { 200, 0 }, { 10, 30 } } };
    auto shown = Layout::horizontalVisibility(frames, content, false);
    // Each answer is an optional with three meanings: shown, hidden, or not reached by the walk. A
    // caller must not read the last as hidden.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], true);
    EXPECT_EQ(shown[1], true);
    EXPECT_EQ(frames[1].size.width, 40) << "cut to end at the content's edge";
    EXPECT_FALSE(shown[2].has_value()) << "past the edge the walk stops; the child keeps its state";
    // Aligned to the right, the walk begins with the last child. It fits from 20 to 100, so the
    // one before it, which starts at -50, is no longer the first shown.
    std::vector<Rect> trailing { { { -50, 0 }, { 70, 30 } }, { { 20, 0 }, { 80, 30 } } };
    auto fromRight = Layout::horizontalVisibility(trailing, content, true);
    EXPECT_EQ(fromRight[1], true);
    EXPECT_EQ(fromRight[0], false) << "reaching past the left edge hides a child that is not the first shown";
    std::vector<Rect> alone { { { -50, 0 }, { 70, 30 } } };
    EXPECT_EQ(Layout::horizontalVisibility(alone, content, true)[0], true) << "the first shown child always shows";
}

TEST(GlanceLayout, DividersSitInTheSpacingCentredOnTheContent)
{
    std::vector<Rect> frames { { { 0, 0 }, { 100, 20 } }, { { 0, 25 }, { 100, 20 } }, { { 0, 50 }, { 100, 20 } } };
    // The widest content is 80 and the second child's is centred on 50, so the line above it runs
    // from 10 to 90. Its height is the middle of the gap between 20 and 25. The third child has no
    // content, so the line above it spans the group's width of 100.
    std::vector<Rect> content { { { 10, 0 }, { 80, 20 } }, { { 30, 25 }, { 40, 20 } }, { {}, {} } };
    auto lines = Layout::dividers(false, frames, content, { false, false, false }, 5, { 100, 70 }, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].from, (Point { 10, 22.5 }));
    EXPECT_EQ(lines[0].to, (Point { 90, 22.5 })) << "as long as the widest content, centred on this one";
    EXPECT_EQ(lines[1].from, (Point { 0, 47.5 }));
    EXPECT_EQ(lines[1].to, (Point { 100, 47.5 })) << "a child without content gets the group's width";
    // The first line would lie between a shown and a hidden child, so the walk ends before drawing
    // any.
    auto stopped = Layout::dividers(false, frames, content, { false, true, false }, 5, { 100, 70 }, 0);
    EXPECT_TRUE(stopped.empty()) << "a hidden child ends the dividers";
    // Columns swap the axes: the gap from 20 to 24 puts the line at x 22, and the tallest content,
    // 40, centred on the second child's middle at 20 makes it run from 0 to 40.
    auto columns = Layout::dividers(true, { { { 0, 0 }, { 20, 40 } }, { { 24, 10 }, { 20, 20 } } },
        { { { 0, 0 }, { 20, 40 } }, { { 24, 10 }, { 20, 20 } } }, { false, false }, 4, { 44, 40 }, 0);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].from, (Point { 22, 0 }));
    EXPECT_EQ(columns[0].to, (Point { 22, 40 }));
}

TEST(GlanceLayout, IconAndImageSizes)
{
    // The first flag makes the side 0.9 times as long, the second 1.5 times; a negative side
    // becomes 0.
    EXPECT_DOUBLE_EQ(Layout::iconSide(30, true, false), 27);
    EXPECT_DOUBLE_EQ(Layout::iconSide(30, false, true), 45);
    EXPECT_DOUBLE_EQ(Layout::iconSide(30, false, false), 30);
    EXPECT_DOUBLE_EQ(Layout::iconSide(-30, false, false), 0);
    // A positive dimension asks for a square, limited by the shorter side of the photo: 120 from a
    // photo of 50 by 80 gives 50. Custom sizes keep the proportions: 100 by 100 fitted into 120 by
    // 40 is scaled by 0.4. A custom side of 0 sets no limit, so a height of 50 scales 60 by 100 by
    // half, to 30 by 50.
    struct Case {
        const char* name;
        double dimension;
        Size image;
        double customWidth;
        double customHeight;
        Size prepared;
    } prepared[] = {
        { "a square of a wide photo", 60, { 300, 100 }, 0, 0, { 60, 60 } },
        { "a small photo is not enlarged", 120, { 50, 80 }, 0, 0, { 50, 50 } },
        { "custom fitted", -2, { 100, 100 }, 120, 40, { 40, 40 } },
        { "custom without sizes takes 30", -2, { 100, 100 }, 0, 0, { 30, 30 } },
        { "custom width 0, height 50", -2, { 60, 100 }, 0, 50, { 30, 50 } },
        { "original", 0, { 70, 20 }, 0, 0, { 70, 20 } },
        { "stripe", -1, { 640, 480 }, 0, 0, { 640, 480 } },
    };
    for (const auto& c : prepared)
        EXPECT_EQ(Layout::preparedImageSize(c.dimension, c.image, c.customWidth, c.customHeight), c.prepared) << c.name;
    // A stripe takes the whole offered width; its height is 50 here and drops to 30 when no more
    // is offered.
    EXPECT_EQ(Layout::imageSizeThatFits(-1, { 640, 480 }, 4, { 300, 200 }), (Size { 300, 50 }));
    EXPECT_EQ(Layout::imageSizeThatFits(-1, { 640, 480 }, 4, { 300, 30 }), (Size { 300, 30 }));
    // The dimension grows by 4 on each side, 60 + 2 × 4 = 68, and needs no image to be known yet.
    EXPECT_EQ(Layout::imageSizeThatFits(60, {}, 4, { 300, 200 }), (Size { 68, 68 }));
    EXPECT_EQ(Layout::imageSizeThatFits(0, { 200, 100 }, 0, { 100, 100 }), (Size { 100, 50 })) << "fitted to the offer";
}
