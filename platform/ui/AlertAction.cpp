#include "ui/AlertAction.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(AlertAction, "UIAlertAction", b.property<&AlertAction::title>("title");
                         b.property<&AlertAction::isEnabled, &AlertAction::setEnabled>("enabled"))

AlertAction::AlertAction(const String& title, Style style, Handler handler)
    : m_title(title)
    , m_style(style)
    , m_handler(std::move(handler))
{
}

void AlertAction::performHandler()
{
    // The handler may drop the last reference to the alert and so to this action.
    RefPtr<AlertAction> protect(this);
    if (Handler handler = std::move(m_handler))
        handler(*this);
}

} // namespace Orvex
