/*
 * Draws a small vector mark and picks the one that tells a tile's status. Type, fill colour and
 * shape are stored in the view and take effect at the next redraw. Drawing goes in two steps: the
 * badge is filled and outlined first, then the mark for the type goes on top, through two helpers
 * that use the colours left set in the context. The status function sets type, fill and tint
 * together before it reveals the mark.
 */
#include "launcher/KPCustomIcon.h"

#include "image/GraphicsContext.h"
#include "model/KPAction.h"
#include "model/KPSchedule.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include "utilities/UIColorExtended.h"
#include <initializer_list>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCustomIcon)

KPCustomIcon::KPCustomIcon()
    : KPCustomIcon(None)
{
}

KPCustomIcon::KPCustomIcon(int64_t type)
    : m_type(type)
    , m_fillColor(Color::create(1, 1, 1, 1))
{
    // The corners outside the badge are not painted, so the view must be transparent for the tile
    // to show through.
    setOpaque(false);
    setBackgroundColor(nullptr);
}

RefPtr<KPCustomIcon> KPCustomIcon::iconWithCustomIconType(int64_t type)
{
    return make<KPCustomIcon>(type);
}

bool KPCustomIcon::showStatusOfAction(KPCustomIcon& mark, const KPActionBase& item)
{
    // An item that is not a KPAction counts as having neither schedule nor location. On false a
    // mark that is already visible stays visible, so hiding it is up to the caller.
    auto* action = dynamic_cast<const KPAction*>(&item);
    RefPtr<KPSchedule> schedule = action ? action->schedule() : nullptr;
    bool scheduled = schedule && schedule->enabled();
    bool located = action && action->location();
    if (located && scheduled) {
        mark.setCustomIconType(ScheduleAndLocation);
        mark.setFillColor(SystemColors::white());
        mark.setTintColor(SystemColors::darkGray());
    } else if (located) {
        mark.setCustomIconType(Location);
        mark.setFillColor(Color::create(252.0 / 255, 252.0 / 255, 200.0 / 255, 1));
        mark.setTintColor(SystemColors::darkGray());
    } else if (scheduled) {
        mark.setCustomIconType(Schedule);
        mark.setFillColor(UIColorExtended::colorWithRGBHex(0x33CC66));
        mark.setTintColor(SystemColors::white());
    } else {
        return false;
    }
    mark.setHidden(false);
    // Asked for here because setFillColor requests no redraw and setCustomIconType requests none
    // when the type is unchanged.
    mark.setNeedsDisplay();
    return true;
}

void KPCustomIcon::setCustomIconType(int64_t type)
{
    if (type == m_type)
        return;
    m_type = type;
    setNeedsDisplay();
}

static void strokePolyline(GraphicsContext& context, std::initializer_list<Point> points, double width)
{
    context.setLineWidth(width);
    context.beginPath();
    bool first = true;
    for (Point point : points) {
        if (first)
            context.moveTo(point);
        else
            context.lineTo(point);
        first = false;
    }
    context.strokePath();
}

static void drawCircle(GraphicsContext& context, Rect rect, bool fill, double width = 1)
{
    context.beginPath();
    context.addEllipse(rect);
    if (fill) {
        context.fillPath();
    } else {
        context.setLineWidth(width);
        context.strokePath();
    }
}

void KPCustomIcon::drawRect(GraphicsContext& context, Rect)
{
    if (m_type == None)
        return;
    RefPtr<Color> tint = tintColor();
    // With its 1 point outline the badge spans 0.5 to 21.5, just inside a 22 point view.
    Rect badge { { 1, 1 }, { 20, 20 } };
    context.beginPath();
    if (m_squared)
        context.addRoundedRect(badge, 3);
    else
        context.addEllipse(badge);
    // Filling uses up the path, so the same shape is built again for the outline.
    if (m_fillColor) {
        context.setFillColor(*m_fillColor);
        context.fillPath();
        context.beginPath();
        if (m_squared)
            context.addRoundedRect(badge, 3);
        else
            context.addEllipse(badge);
    }
    context.setStrokeColor(*tint);
    // From here on fills belong to the mark, so the badge's fill colour gives way to the tint.
    context.setFillColor(*tint);
    context.setLineWidth(1);
    context.strokePath();
    switch (m_type) {
    case Close:
        strokePolyline(context, { { 6.5, 6.5 }, { 15.5, 15.5 } }, 1.5);
        strokePolyline(context, { { 15.5, 6.5 }, { 6.5, 15.5 } }, 1.5);
        break;
    case Share:
        strokePolyline(context, { { 15.5, 6.5 }, { 8, 14 } }, 1.5);
        strokePolyline(context, { { 15, 7 }, { 15, 12 } }, 1.5);
        strokePolyline(context, { { 10, 7 }, { 15, 7 } }, 1.5);
        break;
    case Schedule:
        strokePolyline(context, { { 5, 11.5 }, { 11.5, 11.5 }, { 11.5, 3 } }, 1.5);
        break;
    case NotPinned:
        drawCircle(context, { { 6, 6 }, { 10, 10 } }, false);
        break;
    case Pinned:
        drawCircle(context, { { 6, 6 }, { 10, 10 } }, true);
        break;
    case Location:
        drawCircle(context, { { 8, 4 }, { 6, 6 } }, true);
        // The outline widens the 6 point head to 7.5 points.
        drawCircle(context, { { 8, 4 }, { 6, 6 } }, false, 1.5);
        strokePolyline(context, { { 11, 4 }, { 11, 18 } }, 1.5);
        break;
    case ScheduleAndLocation:
        drawCircle(context, { { 4, 8 }, { 6, 6 } }, true);
        drawCircle(context, { { 12, 8 }, { 6, 6 } }, true);
        break;
    default:
        break;
    }
}
