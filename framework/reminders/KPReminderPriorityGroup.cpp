/*
 * Keeps a group's reminders at the group's priority: adding goes through joining, which sets the
 * priority before the base group stores the reminder.
 */
#include "reminders/KPReminderPriorityGroup.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderPriorityGroup)

KPReminderPriorityGroup::KPReminderPriorityGroup(uint64_t priority)
    : m_priority(priority)
{
}

void KPReminderPriorityGroup::addReminder(const RefPtr<KPReminder>& reminder)
{
    joinReminder(*reminder);
    KPReminderGroup::addReminder(reminder);
}

void KPReminderPriorityGroup::joinReminder(KPReminder& reminder)
{
    KPReminderGroup::joinReminder(reminder);
    // The setter is called only on a difference, so a matching reminder is not written to.
    if (reminder.priority() != m_priority)
        reminder.setPriority(m_priority);
}
