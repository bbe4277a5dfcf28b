#pragma once

#include "ui/ViewController.h"

namespace Orvex {
class ScrollView;
}
#include <functional>

// What the viewers' and pickers' screens share about how they leave.
namespace KPViewerScreens {

// Whether the screen was pushed over another one of its navigation stack.
bool isPushed(const Orvex::ViewController&);
// Pops the screen inside a 0.5 s animation and calls the completion when it ends; a screen at the root
// of its navigation stack (presented in a navigation controller of its own) is dismissed instead, so
// that it never stays up waiting for a pop that cannot happen.
void close(Orvex::ViewController&, std::function<void()> completion);
// The question of a changed screen: titled with the screen's title, Yes, No and Cancel. Yes runs on the
// next turn of the main loop, No at once, Cancel keeps the screen.
void askToSaveChanges(Orvex::ViewController&, const Orvex::String& message, std::function<void()> yes, std::function<void()> no);
// A double tap on a zooming scroll view: to the maximum scale around the point, or back to 1, the
// rectangle of the scroll view's size divided by the scale.
void zoomForDoubleTap(Orvex::ScrollView&, Orvex::Point, Orvex::Size);

} // namespace KPViewerScreens
