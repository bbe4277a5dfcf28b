/*
 * Makes a timer key that switches one relative due date of a reminder on and off. The tap handler
 * and the selection test compare the same captured number with the reminder's current value, so a
 * tap on a selected key clears the date.
 */
#include "reminders/KPReminderRelativeDueDateKeyboardKeyAction.h"

#include "reminders/KPReminderKeyboardKeyAction.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderRelativeDueDateKeyboardKeyAction)

RefPtr<KPReminderRelativeDueDateKeyboardKeyAction> KPReminderRelativeDueDateKeyboardKeyAction::actionWithTitle(
    const String& title, const RefPtr<KPReminder>& reminder, int32_t relativeDueDate, KPRemindersViewController& screen)
{
    auto key = make<KPReminderRelativeDueDateKeyboardKeyAction>();
    WeakPtr<KPRemindersViewController> weakScreen(&screen);
    RefPtr<Image> timer = KPReminderKeyboardKeyAction::labelTinted(KPBundleImage::named("timer-1"));
    key->initWithTitle(title, timer, timer, false,
        [weakScreen, reminder, relativeDueDate](KPSupplementalKeyboardKeyAction&) {
            // A key for -1 sends 0, which is no date, when the reminder already has -1, and sends
            // -1 when it has anything else.
            if (RefPtr<KPRemindersViewController> screen = weakScreen.strongRef())
                screen->setReminderRelativeDueDate(reminder, reminder->relativeDueDate() == relativeDueDate ? 0 : relativeDueDate);
        },
        KPReminderKeyboardKeyAction::selectedWhile([reminder, relativeDueDate] { return reminder->relativeDueDate() == relativeDueDate; }));
    return key;
}
