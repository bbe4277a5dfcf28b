/*
 * Supplies the reminder kind to the inherited perform: the store's entity type for the access
 * request and the item to save.
 */
#include "tasks/personal/KPTask_UpdateReminder.h"

#include "calendar/CalendarReminder.h"
#include "model/KPFieldTableBuilder.h"
#include "services/KPEventStoreSupport.h"
#include "utilities/KPReminderValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_UpdateReminder,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Update Reminder", .taskFunctionName = "updateReminder" }))

int32_t KPTask_UpdateReminder::calendarEntityType() const
{
    return KPEventStoreSupport::entityTypeReminder;
}

// A value of another kind gives null, as does a holder without a reminder; perform then treats the
// input as missing.
RefPtr<CalendarItem> KPTask_UpdateReminder::calendarItemForValue(const Value& value) const
{
    if (auto* reminder = value.as<CalendarReminder>())
        return reminder;
    if (auto* holder = value.as<KPReminderValueHolder>())
        return holder->reminderValue().as<CalendarReminder>();
    return nullptr;
}
