/*
 * Describes reminders that arrive either as a reminder object or inside a value holder. Title,
 * subtitle and preview all go through getReminder, so both kinds are treated alike. For anything
 * else it returns null; the texts are then null strings and no preview screen opens.
 */
#include "viewers/KPDataDescriptor_Reminder.h"

#include "viewers/KPTextViewController.h"
#include "calendar/CalendarReminder.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/KPReminderValueHolder.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Reminder)

RefPtr<CalendarReminder> KPDataDescriptor_Reminder::getReminder(const Value& value)
{
    if (auto* reminder = value.as<CalendarReminder>())
        return reminder;
    if (auto* holder = value.as<KPReminderValueHolder>())
        return holder->value().asRef<CalendarReminder>();
    return nullptr;
}

String KPDataDescriptor_Reminder::reminderSubTitle(const CalendarReminder& reminder)
{
    String text;
    if (const auto& due = reminder.dueDateComponents()) {
        // Due components can exist without yielding a date; the due part is then left out.
        if (auto date = due->date())
            text = format("Due: %@", { NSDateExtended::descriptionWithFormat(*date, "%s,s") });
    }
    // A priority of 0 adds nothing. The leading space separates this part from the due date and
    // stays when there is none, so the text then starts with " Priority: ".
    if (reminder.priority())
        text = (text.isNull() ? String::empty() : text) + format(" Priority: %@", { KPReminderValueHolder::formatPriority(reminder.priority()) });
    return text;
}

const ClassInfo& KPDataDescriptor_Reminder::dataClass() const
{
    return CalendarReminder::staticClass();
}

String KPDataDescriptor_Reminder::titleForData(const Value& value)
{
    auto reminder = getReminder(value);
    return reminder ? reminder->title() : String();
}

String KPDataDescriptor_Reminder::subTitleForData(const Value& value)
{
    auto reminder = getReminder(value);
    return reminder ? reminderSubTitle(*reminder) : String();
}

RefPtr<Image> KPDataDescriptor_Reminder::thumbnailForData(const Value&)
{
    return KPBundleImage::named("checkmark");
}

void KPDataDescriptor_Reminder::previewData(const Value& value, const String&, ViewController* parent)
{
    auto reminder = getReminder(value);
    // canPreviewData answers true without looking at the value, so the check for a reminder has to
    // be made here.
    if (!reminder)
        return;
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(true);
    screen->setText(KPReminderValueHolder::detailedDescription(reminder.get()));
    screen->setTitle("View Reminder");
    presentViewController(screen, parent);
}
