/*
 * Defines the class for the runtime; its behaviour comes from KPSupplementalKeyboard.
 */
#include "reminders/KPReminderActionsKeyboard.h"

#include "runtime/ClassBuilder.h"

ORVEX_DEFINE_CLASS(KPReminderActionsKeyboard)
