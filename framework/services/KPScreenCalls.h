#pragma once

#include "runtime/WeakPtr.h"
#include "ui/Control.h"
#include <functional>

// Calls into a screen from the views and controls it owns: each holds the screen weakly (the screen
// owns them) and does nothing once the screen is gone.
namespace KPScreenCalls {

template<typename Screen> std::function<void()> weakCall(Screen& screen, void (Screen::*method)())
{
    Orvex::WeakPtr<Screen> weak { Orvex::RefPtr<Screen>(&screen) };
    return [weak, method] {
        if (Orvex::RefPtr<Screen> strong = weak.strongRef())
            (strong.get()->*method)();
    };
}

// A target action of a control.
template<typename Screen> Orvex::Control::Action controlAction(Screen& screen, void (Screen::*method)())
{
    return [call = weakCall(screen, method)](Orvex::Control&) { call(); };
}

// An action whose sender is not needed, such as a bar button item's.
template<typename Screen> auto senderAction(Screen& screen, void (Screen::*method)())
{
    return [call = weakCall(screen, method)](auto&) { call(); };
}

} // namespace KPScreenCalls
