#pragma once

#include "ui/ViewController.h"

namespace OrvexTest {

// The screen of the given kind among what was presented: the presented controller itself or one of its
// children (a navigation controller's top screen); null when neither is one.
template<typename Screen>
Screen* screenIn(Orvex::ViewController& presented)
{
    if (auto* screen = dynamic_cast<Screen*>(&presented))
        return screen;
    for (const auto& child : presented.childViewControllers()) {
        if (auto* screen = dynamic_cast<Screen*>(child.get()))
            return screen;
    }
    return nullptr;
}

} // namespace OrvexTest
