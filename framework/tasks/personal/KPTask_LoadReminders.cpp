/*
 * Narrows the inherited event-loading task to reminders: an identifier is wrapped in a
 * KPReminderValueHolder and CalendarReminder is named as the item class, while the run itself
 * stays with KPTask_LoadEvents.
 */
#include "tasks/personal/KPTask_LoadReminders.h"

#include "calendar/CalendarReminder.h"
#include "model/KPFieldTableBuilder.h"
#include "utilities/KPReminderValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_LoadReminders,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Load Reminders", .taskFunctionName = "loadReminders" }))

Value KPTask_LoadReminders::createValueHolder(const String& identifier) const
{
    return Value(KPValueHolder::holderWithId<KPReminderValueHolder>(Value(identifier)));
}

const ClassInfo& KPTask_LoadReminders::itemClass() const
{
    return CalendarReminder::staticClass();
}
