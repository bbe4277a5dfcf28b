/*
 * Styles the button of a property key.
 */
#include "reminders/KPReminderPropertyKeyboardKeyAction.h"

#include "forms/KPKeyboardButton.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderPropertyKeyboardKeyAction)

bool KPReminderPropertyKeyboardKeyAction::setupButton(KPKeyboardButton& button, KPSupplementalKeyboardRow&)
{
    button.setCornerRadius(22);
    // Zero stands for unset: 0 gives 60 points, while a width of 80 gives 80.
    button.setPreferredWidth(m_preferredWidth ? static_cast<double>(m_preferredWidth) : 60.0);
    button.sizeToFit();
    return true;
}
