#pragma once

#include "ui/StoryboardSegue.h"
#include <functional>
#include <mutex>
#include <vector>

namespace Orvex {

// Screens by identifier in place of the platform's storyboard files ("UIStoryboard"): each named
// storyboard of the process holds factories of screens and the segues that lead from one screen to
// another. Subsystems register theirs at start. Asking for an identifier it lacks raises
// "NSInvalidArgumentException", as the platform does.
class Storyboard final : public Object {
    ORVEX_OBJECT(Storyboard, Object)
public:
    using Factory = std::function<RefPtr<ViewController>()>;

    // The storyboard of that name, made empty on first use.
    static RefPtr<Storyboard> named(const String& name);

    explicit Storyboard(const String& name = {});
    const String& name() const { return m_name; }

    void registerScreen(const String& identifier, Factory);
    // A segue from the screen with the source identifier to the one with the destination identifier.
    void registerSegue(const String& sourceIdentifier, const String& segueIdentifier,
        const String& destinationIdentifier, StoryboardSegue::Kind);
    bool hasScreen(const String& identifier) const;

    // A new controller of the screen, which remembers this storyboard and its identifier.
    RefPtr<ViewController> instantiateViewControllerWithIdentifier(const String& identifier);
    // The segue of a controller made here; raises for an identifier its screen has no segue for.
    RefPtr<StoryboardSegue> segueFrom(ViewController& source, const String& segueIdentifier);

private:
    struct Segue {
        String source;
        String identifier;
        String destination;
        StoryboardSegue::Kind kind;
    };
    String m_name;
    mutable std::mutex m_lock;
    std::vector<std::pair<String, Factory>> m_screens;
    std::vector<Segue> m_segues;
};

} // namespace Orvex
