#pragma once

#include "ui/Storyboard.h"

// The framework's shared "Utility" storyboard, which holds the engine's screens by identifier. A screen
// class names its identifier (`screenIdentifier`) and is registered on first use, so that every
// executable finds it without a registration step of its own.
namespace KPUtilityStoryboard {

template<typename Screen> void registerScreen(Orvex::Storyboard& storyboard)
{
    storyboard.registerScreen(Screen::screenIdentifier, [] { return Orvex::make<Screen>(); });
}

template<typename Screen> Orvex::RefPtr<Screen> instantiate()
{
    Orvex::RefPtr<Orvex::Storyboard> storyboard = Orvex::Storyboard::named("Utility");
    if (!storyboard->hasScreen(Screen::screenIdentifier))
        registerScreen<Screen>(*storyboard);
    Orvex::RefPtr<Orvex::ViewController> screen = storyboard->instantiateViewControllerWithIdentifier(Screen::screenIdentifier);
    return Orvex::RefPtr<Screen>(static_cast<Screen*>(screen.get()));
}

} // namespace KPUtilityStoryboard
