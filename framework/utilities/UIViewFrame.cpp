/*
 * Reads and writes single edges or dimensions of a view's frame. The setters share one helper that
 * reads the whole frame, alters one field and assigns the frame back, so the other three fields
 * keep their values.
 */
#include "utilities/UIViewFrame.h"

#include "ui/View.h"

using namespace Orvex;

namespace UIViewFrame {

namespace {

template<typename Change> void change(View& view, Change apply)
{
    Rect frame = view.frame();
    apply(frame);
    view.setFrame(frame);
}

} // namespace

double left(const View& view)
{
    return view.frame().origin.x;
}
double top(const View& view)
{
    return view.frame().origin.y;
}
double right(const View& view)
{
    return view.frame().origin.x + view.frame().size.width;
}
double bottom(const View& view)
{
    return view.frame().origin.y + view.frame().size.height;
}
double width(const View& view)
{
    return view.frame().size.width;
}
double height(const View& view)
{
    return view.frame().size.height;
}

void setLeft(View& view, double value)
{
    change(view, [&](Rect& frame) { frame.origin.x = value; });
}
void setTop(View& view, double value)
{
    change(view, [&](Rect& frame) { frame.origin.y = value; });
}
void setRight(View& view, double value)
{
    // With a width of 40, a right edge of 100 puts x at 60. When both change, set the width first,
    // since a later setWidth keeps x and so moves the right edge.
    change(view, [&](Rect& frame) { frame.origin.x = value - frame.size.width; });
}
void setBottom(View& view, double value)
{
    change(view, [&](Rect& frame) { frame.origin.y = value - frame.size.height; });
}
void setWidth(View& view, double value)
{
    change(view, [&](Rect& frame) { frame.size.width = value; });
}
void setHeight(View& view, double value)
{
    change(view, [&](Rect& frame) { frame.size.height = value; });
}

} // namespace UIViewFrame
