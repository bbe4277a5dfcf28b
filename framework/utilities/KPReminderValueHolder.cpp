#include "utilities/KPReminderValueHolder.h"

#include "calendar/CalendarReminder.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "time/TimeZone.h"
#include "utilities/KPReminderNotes.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPReminderValueHolder, b.property<&KPReminderValueHolder::reminderValue>("reminderValue", "@\"EKReminder\"");
    b.property<&KPReminderValueHolder::reminder>("reminder", "@\"EKReminder\"");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

RefPtr<TimeZone> zoneOf(const CalendarItem& item)
{
    // A floating item has no zone of its own: its dates read in the current one.
    return item.timeZone().isEmpty() ? nullptr : TimeZone::named(item.timeZone());
}

} // namespace

String KPReminderValueHolder::formatPriority(int64_t priority)
{
    if (!priority)
        return "None";
    if (priority >= 1 && priority <= 4)
        return "High";
    if (priority == 5)
        return "Medium";
    return "Low";
}

String KPReminderValueHolder::detailedDescription(const CalendarItem* item)
{
    if (!item)
        return {};
    const auto* reminder = dynamic_cast<const CalendarReminder*>(item);
    String text = item->title().isNull() ? String::empty() : item->title();
    text = text + format("\nCompleted: %@", { reminder && reminder->isCompleted() ? "YES" : "NO" });
    if (reminder && reminder->dueDateComponents()) {
        if (auto due = reminder->dueDateComponents()->date())
            text = text + format("\nDue: %@", { NSDateExtended::descriptionWithFormat(*due, "%s,s", zoneOf(*item)) });
    }
    if (reminder && reminder->priority())
        text = text + format("\nPriority: %@", { formatPriority(reminder->priority()) });
    if (!item->location().isEmpty())
        text = text + format("\nLocation: %@", { item->location() });
    // The link line starts without a line break of its own, as the shared texts have always had it.
    if (!item->url().isEmpty())
        text = text + format("URL: %@", { item->url() });
    // The reminders manager's own data in the notes stays out of what is shared and shown.
    String notes = KPReminderNotes::userText(item->notes());
    if (!notes.isEmpty())
        text = text + "\n-----------------\n" + notes;
    return text;
}

String KPReminderValueHolder::description() const
{
    Value item = value();
    if (auto* reminder = item.as<CalendarItem>())
        return reminder->title();
    return {};
}
