/*
 * Puts all the given reminders into a single sorted group. Subclasses can replace makeGroup to
 * supply another kind of group, while buildReminderGroups still applies the completed setting and
 * the sorting.
 */
#include "reminders/KPReminderPlainGroupBuilder.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderPlainGroupBuilder)

KPReminderPlainGroupBuilder::KPReminderPlainGroupBuilder(RefPtr<KPCalendar> calendar)
    : KPReminderGroupBuilder(std::move(calendar))
{
}

RefPtr<KPReminderGroup> KPReminderPlainGroupBuilder::makeGroup(const KPReminders& reminders) const
{
    auto group = KPReminderGroup::groupWithReminders(reminders);
    group->setGroup(Value("plain"));
    // A builder without a list leaves the group without a colour.
    group->setColor(calendar() ? calendar()->color() : nullptr);
    return group;
}

KPReminderGroups KPReminderPlainGroupBuilder::buildReminderGroups(const KPReminders& reminders)
{
    RefPtr<KPReminderGroup> group = makeGroup(reminders);
    group->setShowCompletedReminders(showCompletedReminders());
    group->sortReminders();
    // Empty input still gives one group.
    return { group };
}
