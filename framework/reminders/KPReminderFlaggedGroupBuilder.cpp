/*
 * Gives the inherited plain builder a KPReminderFlaggedGroup in the default calendar colour;
 * makeGroup passes on the whole list it receives without testing each reminder's flag.
 */
#include "reminders/KPReminderFlaggedGroupBuilder.h"

#include "reminders/KPReminderFlaggedGroup.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderFlaggedGroupBuilder)

KPReminderFlaggedGroupBuilder::KPReminderFlaggedGroupBuilder(RefPtr<KPCalendar> calendar)
    : KPReminderPlainGroupBuilder(std::move(calendar))
{
}

RefPtr<KPReminderGroup> KPReminderFlaggedGroupBuilder::makeGroup(const KPReminders& reminders) const
{
    auto group = make<KPReminderFlaggedGroup>();
    group->setReminders(reminders);
    group->setColor(defaultCalendarColor());
    return group;
}
