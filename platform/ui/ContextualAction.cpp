/*
 * Runs a swipe action's handler, or answers the completion with false when there is no handler.
 */
#include "ui/ContextualAction.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ContextualAction, "UIContextualAction", b.property<&ContextualAction::title>("title"))

ContextualAction::ContextualAction(Style style, const String& title, Handler handler)
    : m_style(style)
    , m_title(title)
    , m_handler(std::move(handler))
{
}

RefPtr<Color> ContextualAction::backgroundColor() const
{
    if (m_backgroundColor)
        return m_backgroundColor;
    return m_style == Style::Destructive ? Color::create(1, 0.23, 0.19) : Color::create(0.78, 0.78, 0.8);
}

void ContextualAction::perform(std::function<void(bool)> completion)
{
    // The handler may drop the last other reference to this action while it runs.
    RefPtr<ContextualAction> protect(this);
    // An empty completion is replaced by one that does nothing, so the handler can call it without
    // a check.
    if (m_handler)
        m_handler(
            *this, completion ? std::move(completion) : [](bool) {});
    else if (completion)
        completion(false);
}

} // namespace Orvex
