#pragma once

#include "ui/PopoverPresentationController.h"
#include "ui/ViewController.h"

// How the keyboard's popup and chooser reach a person: in a navigation controller of their own, as a
// popover pointing down at the key, sized to the screen's preferred content below the navigation bar.
namespace KPKeyboardPopover {

constexpr double navigationBarHeight = 44;

// False when the presenter could not show it.
bool present(Orvex::ViewController& presenter, const Orvex::RefPtr<Orvex::ViewController>& content, Orvex::View& sourceView,
    Orvex::Rect sourceRect, Orvex::PopoverPresentationControllerDelegate*);

} // namespace KPKeyboardPopover
