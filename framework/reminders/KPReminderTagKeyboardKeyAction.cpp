/*
 * Makes the key for one tag, or the plus key when the tag is empty. A tag key toggles its tag in
 * the reminder's set through the screen and is selected while the set contains it; the plus key
 * opens the editor and is never selected.
 */
#include "reminders/KPReminderTagKeyboardKeyAction.h"

#include "reminders/KPReminderKeyboardKeyAction.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderTagKeyboardKeyAction)

RefPtr<KPReminderTagKeyboardKeyAction> KPReminderTagKeyboardKeyAction::actionWithTitle(
    const String& title, const RefPtr<KPReminder>& reminder, const String& tag, KPRemindersViewController& screen)
{
    auto key = make<KPReminderTagKeyboardKeyAction>();
    WeakPtr<KPRemindersViewController> weakScreen(&screen);
    key->initWithTitle(title.isEmpty() ? String("+") : title, nullptr, nullptr, false,
        [weakScreen, reminder, tag](KPSupplementalKeyboardKeyAction&) {
            RefPtr<KPRemindersViewController> screen = weakScreen.strongRef();
            if (!screen)
                return;
            if (tag.isEmpty()) {
                screen->editReminder(true);
                return;
            }
            // The toggle works on a copy, and the screen applies the result.
            KPReminder::Tags tags = reminder->tags();
            // erase returns how many entries it removed, so 0 means the tag was absent and is
            // added: {home} becomes {home, work} for "work", and a second tap removes it again.
            if (!tags.erase(tag))
                tags.insert(tag);
            screen->setReminderTags(reminder, std::move(tags));
        },
        tag.isEmpty() ? UpdateHandler([](KPSupplementalKeyboardKeyAction&) { return false; })
                      : KPReminderKeyboardKeyAction::selectedWhile([reminder, tag] { return reminder->tags().contains(tag); }));
    return key;
}
