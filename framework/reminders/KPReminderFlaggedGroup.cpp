/*
 * Carries the fixed group value "flagged"; joining runs the base class's step first and then sets
 * the flag that the membership test reads.
 */
#include "reminders/KPReminderFlaggedGroup.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderFlaggedGroup)

KPReminderFlaggedGroup::KPReminderFlaggedGroup()
{
    setGroup(Value("flagged"));
}

RefPtr<Image> KPReminderFlaggedGroup::icon() const
{
    return KPBundleImage::named("flag-selected");
}

void KPReminderFlaggedGroup::joinReminder(KPReminder& reminder)
{
    KPReminderGroup::joinReminder(reminder);
    reminder.setFlagged(true);
}
