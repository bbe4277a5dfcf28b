/*
 * Builds the keyboard key that gives a reminder a due day, or opens the date chooser when it is
 * the custom key. The factory fills in the key's day and title and passes two blocks: one acts on
 * a press through the reminders screen, the other brings the selected state in line with the
 * reminder. Both decide through onDay whether the reminder already has the key's day.
 */
#include "reminders/KPReminderDueDateKeyboardKeyAction.h"

#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderKeyboardKeyAction.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "time/DateFormatter.h"
#include "time/TimeZone.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderDueDateKeyboardKeyAction)

namespace {

// The key's day and the reminder's are compared as calendar days: the key may carry a day past the
// month's last, the stored reminder never does.
bool onDay(const std::optional<ItemDateComponents>& due, const std::optional<ItemDateComponents>& day)
{
    // False when either side has no day, so a key without one does not show as selected. Times are
    // ignored: a key for 31 April matches a reminder due on 1 May at 9:00.
    return due && day && KPReminderDueDateKeyboardKeyAction::sameDay(KPReminderDates::normalized(*due), KPReminderDates::normalized(*day));
}

} // namespace

bool KPReminderDueDateKeyboardKeyAction::sameDay(const ItemDateComponents& date1, const ItemDateComponents& date2)
{
    return date1.day == date2.day && date1.month == date2.month && date1.year == date2.year;
}

String KPReminderDueDateKeyboardKeyAction::dayTitle(const ItemDateComponents& components, const String& timeZone)
{
    // A day past the month's last (tomorrow at the month's end) is the next month's day.
    ItemDateComponents noon = KPReminderDates::normalized(components);
    // Set only after normalizing, which returns components that have a time unchanged. Noon rather
    // than midnight leaves the printed day the same if the formatter's zone is a few hours away.
    noon.hasTime = true;
    noon.hour = 12;
    noon.minute = 0;
    noon.second = 0;
    std::optional<Date> date = noon.date();
    if (!date)
        return String();
    DateFormatter formatter;
    formatter.setDateFormat("d MMM");
    // An empty or unknown zone name falls back to the current zone.
    RefPtr<TimeZone> zone = timeZone.isEmpty() ? nullptr : TimeZone::named(timeZone);
    formatter.setTimeZone(zone ? zone : TimeZone::current());
    return formatter.string(*date);
}

RefPtr<KPReminderDueDateKeyboardKeyAction> KPReminderDueDateKeyboardKeyAction::actionWithRemindersViewController(
    KPRemindersViewController& screen, const RefPtr<KPReminder>& reminder, std::optional<ItemDateComponents> components,
    const String& titleFormat, bool isCustomDate)
{
    auto key = make<KPReminderDueDateKeyboardKeyAction>();
    key->m_dateComponents = components;
    key->m_isCustomDate = isCustomDate;
    String title = components ? format(titleFormat, { dayTitle(*components, reminder->timeZone()) }) : String("|Custom");
    RefPtr<Image> calendarIcon = KPReminderKeyboardKeyAction::labelTinted(KPBundleImage::named("calendar"));
    // Weak, so the blocks keep neither the screen nor the key that holds them alive; the reminder
    // is held strongly.
    WeakPtr<KPRemindersViewController> weakScreen(&screen);
    WeakPtr<KPReminderDueDateKeyboardKeyAction> weakKey(key.get());
    key->initWithTitle(title, components ? nullptr : calendarIcon, nullptr, false,
        [weakScreen, weakKey, reminder](KPSupplementalKeyboardKeyAction&) {
            RefPtr<KPRemindersViewController> screen = weakScreen.strongRef();
            RefPtr<KPReminderDueDateKeyboardKeyAction> key = weakKey.strongRef();
            if (!screen || !key)
                return;
            // Tested first: the custom key opens the chooser even when its own day is the
            // reminder's.
            if (key->m_isCustomDate) {
                screen->chooseDueDateForReminder(reminder);
                return;
            }
            // A press works as a toggle: on the day already set it clears the due date, otherwise
            // it stores the normalized day, 1 May for 31 April. A key with no day that is not
            // custom does nothing.
            if (onDay(reminder->dueDateComponents(), key->m_dateComponents))
                screen->setReminderDueDateComponents(reminder, std::nullopt);
            else if (key->m_dateComponents)
                screen->setReminderDueDateComponents(reminder, KPReminderDates::normalized(*key->m_dateComponents));
        },
        [reminder, calendarIcon](KPSupplementalKeyboardKeyAction& action) {
            auto& key = static_cast<KPReminderDueDateKeyboardKeyAction&>(action);
            bool selected = onDay(reminder->dueDateComponents(), key.m_dateComponents);
            // Compared before setSelected overwrites the old state; the answer tells the caller
            // whether the selection changed.
            bool changed = selected != key.isSelected();
            key.setSelected(selected);
            // A custom key may have been titled with a day; once the reminder is no longer due
            // then, it returns to its plain look.
            if (key.m_isCustomDate && !selected) {
                key.setTitle("|Custom");
                key.setIcon(calendarIcon);
            }
            return changed;
        });
    key->setPreferredWidth(80);
    return key;
}
