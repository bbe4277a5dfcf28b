/*
 * Runs an action's handler unless the action is disabled, hidden or without one.
 */
#include "ui/MenuAction.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(MenuAction, "UIAction")

MenuAction::MenuAction(const String& title, RefPtr<Image> image, const String& identifier, Handler handler)
    : MenuElement(title, std::move(image), identifier)
    , m_handler(std::move(handler))
{
}

void MenuAction::perform()
{
    if (m_attributes & (Disabled | Hidden) || !m_handler)
        return;
    // The handler may let go of the last other reference to this action.
    RefPtr<MenuAction> protect(this);
    m_handler(*this);
}

} // namespace Orvex
