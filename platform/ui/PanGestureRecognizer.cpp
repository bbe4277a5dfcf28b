#include "ui/PanGestureRecognizer.h"

#include "runtime/ClassBuilder.h"
#include "ui/View.h"
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(PanGestureRecognizer, "UIPanGestureRecognizer")

PanGestureRecognizer::PanGestureRecognizer(Action action) : GestureRecognizer(std::move(action))
{
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    Point first = firstTouchLocationInView(view);
    Point last = locationInView(view);
    return { last.x - first.x, last.y - first.y };
}

void PanGestureRecognizer::touchesMoved(const Touch&)
{
    if (state() == State::Possible) {
        Point first = firstLocationInWindow();
        Point last = lastLocationInWindow();
        if (std::hypot(last.x - first.x, last.y - first.y) >= 10)
            setState(State::Began);
        return;
    }
    if (hasRecognized())
        setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const Touch&)
{
    setState(hasRecognized() ? State::Ended : State::Failed);
}

} // namespace Orvex
