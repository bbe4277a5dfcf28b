/*
 * Keeps a process-wide list of named storyboards, each a table of screen factories and segues
 * guarded by its own lock. Performing a transition starts in segueFrom, which finds the segue by
 * the source's identifier, builds the destination through its factory and returns both joined in a
 * StoryboardSegue. Screens must be registered before they are asked for, but a segue may name a
 * destination that is registered later.
 */
#include "ui/Storyboard.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include <optional>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Storyboard, "UIStoryboard")

RefPtr<Storyboard> Storyboard::named(const String& name)
{
    static std::mutex lock;
    static std::vector<RefPtr<Storyboard>> storyboards;
    // Lookup and creation share one lock, so two threads asking for a new name get the same
    // storyboard.
    std::lock_guard guard(lock);
    for (auto& storyboard : storyboards) {
        if (storyboard->name() == name)
            return storyboard;
    }
    storyboards.push_back(make<Storyboard>(name));
    return storyboards.back();
}

Storyboard::Storyboard(const String& name) : m_name(name)
{
}

void Storyboard::registerScreen(const String& identifier, Factory factory)
{
    std::lock_guard guard(m_lock);
    for (auto& screen : m_screens) {
        if (screen.first == identifier) {
            // Registering an identifier again replaces its factory and keeps one entry per screen.
            screen.second = std::move(factory);
            return;
        }
    }
    m_screens.emplace_back(identifier, std::move(factory));
}

void Storyboard::registerSegue(
    const String& source, const String& identifier, const String& destination, StoryboardSegue::Kind kind)
{
    std::lock_guard guard(m_lock);
    m_segues.push_back({ source, identifier, destination, kind });
}

bool Storyboard::hasScreen(const String& identifier) const
{
    std::lock_guard guard(m_lock);
    for (auto& screen : m_screens) {
        if (screen.first == identifier)
            return true;
    }
    return false;
}

RefPtr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const String& identifier)
{
    Factory factory;
    {
        // The factory is copied out and run after the lock is released; std::mutex is not
        // recursive, so a factory that used this storyboard would otherwise deadlock.
        std::lock_guard guard(m_lock);
        for (auto& screen : m_screens) {
            if (screen.first == identifier)
                factory = screen.second;
        }
    }
    RefPtr<ViewController> controller = factory ? factory() : nullptr;
    // A factory that returns null raises the same exception as an unknown identifier.
    if (!controller)
        throw Exception(Exception::invalidArgument,
            "Storyboard (" + m_name + ") doesn't contain a view controller with identifier '" + identifier + "'");
    controller->setStoryboard(this, identifier);
    return controller;
}

RefPtr<StoryboardSegue> Storyboard::segueFrom(ViewController& source, const String& identifier)
{
    std::optional<Segue> found;
    {
        std::lock_guard guard(m_lock);
        // The scan runs to the end, so of two segues with the same source and identifier the one
        // registered last is used.
        for (auto& segue : m_segues) {
            if (segue.source == source.storyboardIdentifier() && segue.identifier == identifier)
                found = segue;
        }
    }
    if (!found)
        throw Exception(Exception::invalidArgument,
            "Receiver (" + source.className() + ") has no segue with identifier '" + identifier + "'");
    // The lock is free again by now, as instantiating the destination takes it.
    return make<StoryboardSegue>(
        identifier, found->kind, source, instantiateViewControllerWithIdentifier(found->destination));
}

} // namespace Orvex
