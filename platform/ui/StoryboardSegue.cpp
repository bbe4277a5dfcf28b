/*
 * Carries out a transition between two controllers according to its kind. The segue holds its
 * destination strongly but its source weakly, so it does not keep the source screen alive.
 */
#include "ui/StoryboardSegue.h"

#include "runtime/ClassBuilder.h"
#include "ui/NavigationController.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(StoryboardSegue, "UIStoryboardSegue", b.property<&StoryboardSegue::identifier>("identifier"))

StoryboardSegue::StoryboardSegue(
    const String& identifier, Kind kind, ViewController& source, RefPtr<ViewController> destination)
    : m_identifier(identifier)
    , m_kind(kind)
    , m_source(&source)
    , m_destination(std::move(destination))
{
}

void StoryboardSegue::perform()
{
    // The strong reference keeps the source alive through the calls below; when it is already
    // gone, nothing happens.
    RefPtr<ViewController> source = m_source.strongRef();
    if (!source || !m_destination)
        return;
    switch (m_kind) {
    case Kind::Show:
        if (RefPtr<NavigationController> navigation = source->navigationController()) {
            navigation->pushViewController(m_destination, true);
            // Returning here keeps a pushed destination from being presented as well.
            return;
        }
        source->presentViewController(m_destination, true);
        return;
    case Kind::Present:
        source->presentViewController(m_destination, true);
        return;
    case Kind::Embed:
        source->addChildViewController(m_destination);
        return;
    }
}

} // namespace Orvex
