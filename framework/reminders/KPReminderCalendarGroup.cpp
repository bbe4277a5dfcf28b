/*
 * Ties a reminder group to one calendar, held as the group's value, from which the identifier,
 * icon and membership are read. A calendar may be null; the group then has no identifier, icon or
 * members of its own.
 */
#include "reminders/KPReminderCalendarGroup.h"

#include "image/Image.h"
#include "reminders/KPCalendar.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCalendarGroup)

KPReminderCalendarGroup::KPReminderCalendarGroup(RefPtr<KPCalendar> calendar)
{
    if (calendar)
        setColor(calendar->color());
    setGroup(Value(calendar));
}

RefPtr<KPCalendar> KPReminderCalendarGroup::calendar() const
{
    return group().asRef<KPCalendar>();
}

Value KPReminderCalendarGroup::id() const
{
    RefPtr<KPCalendar> list = calendar();
    return list ? Value(list->calendarIdentifier()) : Value();
}

RefPtr<Image> KPReminderCalendarGroup::icon() const
{
    RefPtr<KPCalendar> list = calendar();
    return list ? list->icon() : nullptr;
}

void KPReminderCalendarGroup::addReminder(const RefPtr<KPReminder>& reminder)
{
    // Joining comes first, so the reminder already belongs to the list when the base class adds
    // it.
    joinReminder(*reminder);
    KPReminderGroup::addReminder(reminder);
}

void KPReminderCalendarGroup::joinReminder(KPReminder& reminder)
{
    KPReminderGroup::joinReminder(reminder);
    RefPtr<KPCalendar> list = calendar();
    RefPtr<KPCalendar> current = reminder.calendar();
    // Lists are compared with isEqual, so a second object for the same list counts as the same and
    // the reminder is not changed needlessly.
    if (list && !(current && current->isEqual(*list)))
        reminder.setCalendar(list);
}

bool KPReminderCalendarGroup::isMemberReminder(const KPReminder& reminder) const
{
    RefPtr<KPCalendar> list = calendar();
    RefPtr<KPCalendar> current = reminder.calendar();
    return list && current && current->isEqual(*list);
}
