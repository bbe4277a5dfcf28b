/*
 * Forms and recognises the prefixed uids of reminder actions.
 */
#include "reminders/KPReminderUtils.h"

#include "model/KPAction.h"
#include "reminders/KPRemindersConstants.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

String KPReminderUtils::actionUIDForReminder(const KPReminder*, const KPAction& action)
{
    // An action with uid "abc" gives "reminder:abc", which isReminderActionUID then accepts.
    return String(REMINDER_ACTION_UID_PREFIX) + action.uid();
}

bool KPReminderUtils::isReminderActionUID(const String& uid)
{
    return NSStringExtended::startsWith(uid, REMINDER_ACTION_UID_PREFIX);
}
