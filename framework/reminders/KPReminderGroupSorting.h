#pragma once

#include "reminders/KPReminderGroup.h"

// The orders inside a group. Base: with completed reminders shown, open ones first and the completed
// ones by completion, the latest first; otherwise the order they came in. Due date: all-day before
// timed, then the earlier due date first. Distance: the nearer place first while the current place is
// known. With completed reminders shown, the completion rule decides before the date or distance.
namespace KPReminderGroupSorting {

void sort(KPReminders&, KPReminderGroup::SortKind, bool showCompletedReminders);

} // namespace KPReminderGroupSorting
