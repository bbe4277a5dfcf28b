#pragma once

#include "forms/KPSupplementalKeyboard.h"

// The keyboard bar of the reminders list screen; its keys come from the screen.
class KPReminderActionsKeyboard final : public KPSupplementalKeyboard {
    ORVEX_OBJECT(KPReminderActionsKeyboard, KPSupplementalKeyboard)
public:
    KPReminderActionsKeyboard() = default;
};
