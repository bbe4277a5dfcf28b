#pragma once

namespace Orvex {
class View;
}

// The edges and size of a view's frame, in points, each settable alone.
namespace UIViewFrame {

double left(const Orvex::View&);
double top(const Orvex::View&);
double right(const Orvex::View&);
double bottom(const Orvex::View&);
double width(const Orvex::View&);
double height(const Orvex::View&);
// x, the size unchanged.
void setLeft(Orvex::View&, double);
void setTop(Orvex::View&, double);
// x = value − width, the width unchanged.
void setRight(Orvex::View&, double);
void setBottom(Orvex::View&, double);
// The origin unchanged.
void setWidth(Orvex::View&, double);
void setHeight(Orvex::View&, double);

} // namespace UIViewFrame
