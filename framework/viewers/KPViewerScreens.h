#pragma once

#include "ui/ViewController.h"
#include <functional>

// What the viewers' and pickers' screens share about how they leave.
namespace KPViewerScreens {

// Whether the screen was pushed over another one of its navigation stack.
bool isPushed(const Orvex::ViewController&);
// Pops the screen inside a 0.5 s animation and calls the completion when it ends; a screen at the root
// of its navigation stack (presented in a navigation controller of its own) is dismissed instead, so
// that it never stays up waiting for a pop that cannot happen.
void close(Orvex::ViewController&, std::function<void()> completion);

} // namespace KPViewerScreens
