/*
 * Makes a keyboard key whose two closures share a reminder and a priority: the tap handler hands
 * both to the screen, and the selection test compares the priority with the reminder's current
 * one.
 */
#include "reminders/KPReminderPriorityKeyboardKeyAction.h"

#include "reminders/KPReminderKeyboardKeyAction.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderPriorityKeyboardKeyAction)

RefPtr<KPReminderPriorityKeyboardKeyAction> KPReminderPriorityKeyboardKeyAction::actionWithTitle(
    const String& title, const RefPtr<KPReminder>& reminder, uint64_t priority, KPRemindersViewController& screen)
{
    auto key = make<KPReminderPriorityKeyboardKeyAction>();
    // The screen is held weakly, so a tap after it is gone does nothing.
    WeakPtr<KPRemindersViewController> weakScreen(&screen);
    key->initWithTitle(title, nullptr, nullptr, false,
        [weakScreen, reminder, priority](KPSupplementalKeyboardKeyAction&) {
            if (RefPtr<KPRemindersViewController> screen = weakScreen.strongRef())
                screen->setReminderPriority(reminder, priority);
        },
        KPReminderKeyboardKeyAction::selectedWhile([reminder, priority] { return reminder->priority() == priority; }));
    return key;
}
