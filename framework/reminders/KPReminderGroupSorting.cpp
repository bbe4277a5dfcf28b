/*
 * Orders a group's reminders in place. The base kind compares completion alone; the other two
 * first work out one number for each reminder, a due time or a distance, sort pairs of reminder
 * and number, then write the reminders back. Both sorts are stable, so reminders that tie stay in
 * the order they came in.
 */
#include "reminders/KPReminderGroupSorting.h"

#include "reminders/KPReminderImpl.h"
#include "services/KPLocationManager.h"
#include "utilities/KPLocation.h"
#include <algorithm>
#include <limits>

using namespace Orvex;

namespace KPReminderGroupSorting {

namespace {

// -1 when a goes first, 1 when b does, 0 when the completion rule leaves them be.
int byCompletion(const KPReminder& a, const KPReminder& b)
{
    bool first = a.isCompleted();
    bool second = b.isCompleted();
    if (first && second) {
        auto aDate = a.completionDate();
        auto bDate = b.completionDate();
        // A completed reminder without a completion date counts as finished infinitely long ago
        // and so goes last.
        double aTime = aDate ? aDate->timeIntervalSinceReferenceDate() : -std::numeric_limits<double>::infinity();
        double bTime = bDate ? bDate->timeIntervalSinceReferenceDate() : -std::numeric_limits<double>::infinity();
        return aTime > bTime ? -1 : aTime < bTime ? 1 : 0;
    }
    if (first != second)
        return first ? 1 : -1;
    return 0;
}

double dueSeconds(const KPReminder& reminder)
{
    auto due = reminder.dueDate();
    // No due date counts as infinitely late; two such reminders tie.
    return due ? due->timeIntervalSinceReferenceDate() : std::numeric_limits<double>::infinity();
}

} // namespace

void sort(KPReminders& reminders, KPReminderGroup::SortKind kind, bool showCompletedReminders)
{
    if (kind == KPReminderGroup::SortKind::Base) {
        if (!showCompletedReminders)
            return;
        std::stable_sort(reminders.begin(), reminders.end(), [](const auto& a, const auto& b) { return byCompletion(*a, *b) < 0; });
        return;
    }
    std::vector<std::pair<RefPtr<KPReminder>, double>> keyed;
    // Asked once, so that all distances are measured from the same point. While it is unknown
    // every key stays 0 and distance changes nothing.
    RefPtr<KPLocation> here = kind == KPReminderGroup::SortKind::Distance ? KPLocationManager::locationManager()->location() : nullptr;
    for (auto& reminder : reminders) {
        double key = 0;
        if (kind == KPReminderGroup::SortKind::DueDate) {
            key = dueSeconds(*reminder);
        } else if (here) {
            RefPtr<KPLocation> place = KPReminderImpl::getLocationForReminder(*reminder);
            key = place ? place->distanceFrom(*here) : std::numeric_limits<double>::infinity();
        }
        keyed.emplace_back(reminder, key);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (showCompletedReminders) {
            if (int order = byCompletion(*a.first, *b.first))
                return order < 0;
            // Two completed reminders that tie on completion stay as they are; the date or
            // distance is for open ones.
            if (a.first->isCompleted() && b.first->isCompleted())
                return false;
        }
        if (kind == KPReminderGroup::SortKind::DueDate) {
            bool aAllDay = a.first->allDay();
            bool bAllDay = b.first->allDay();
            // All-day wins before the dates are compared: one due on the 20th goes ahead of a
            // timed one due on the 3rd.
            if (aAllDay != bAllDay)
                return aAllDay;
        }
        return a.second < b.second;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        reminders[i] = std::move(keyed[i].first);
}

} // namespace KPReminderGroupSorting
