#include "viewers/KPViewFinder.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPViewFinder)

KPViewFinder::KPViewFinder()
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

Rect KPViewFinder::viewFinderFrame() const
{
    Size size = frame().size;
    double side = std::min(size.width, size.height);
    return { { (size.width - side) / 2, (size.height - side) / 2 }, { side, side } };
}

void KPViewFinder::drawRect(GraphicsContext& context, Rect rect)
{
    // Views draw into one surface: clearing the rectangle would wipe the picture under the finder.
    context.addRect(rect);
    context.addRoundedRect(viewFinderFrame(), cornerRadius);
    context.setFillColor(*Color::create(0, 0, 0, 0.5));
    context.fillPath(FillRule::EvenOdd);
}
