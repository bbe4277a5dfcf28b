/*
 * Draws four L-shaped corner brackets in translucent red, leaving the rest of the view clear so
 * that what lies behind stays visible.
 */
#include "tasks/media/KPScannerGuidesView.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPScannerGuidesView)

KPScannerGuidesView::KPScannerGuidesView()
{
    setOpaque(false);
    setBackgroundColor(Color::create(0, 0, 0, 0));
}

void KPScannerGuidesView::drawRect(GraphicsContext& context, Rect)
{
    constexpr double arm = 40;
    double width = bounds().size.width;
    double height = bounds().size.height;
    context.setStrokeColor(*Color::create(1, 0, 0, 0.75));
    context.setLineWidth(4);
    // Each row runs arm end, corner, arm end, so one stroked path makes both arms; at width 300
    // the top right row is (260, 0), (300, 0), (300, 40).
    const Point brackets[4][3] = {
        { { 0, arm }, { 0, 0 }, { arm, 0 } },
        { { width - arm, 0 }, { width, 0 }, { width, arm } },
        { { 0, height - arm }, { 0, height }, { arm, height } },
        { { width - arm, height }, { width, height }, { width, height - arm } },
    };
    for (const auto& bracket : brackets) {
        context.moveTo(bracket[0]);
        context.lineTo(bracket[1]);
        context.lineTo(bracket[2]);
        context.strokePath();
    }
}
