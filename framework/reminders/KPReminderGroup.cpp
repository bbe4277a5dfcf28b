/*
 * Keeps the members of one section and, beside them, those that were overdue when last looked at.
 * Setting, adding and removing change both lists together, while a caller of mutableReminders
 * changes the first alone. Members are matched by isEqual rather than by pointer, so two wrappers
 * of one stored reminder count as the same member. The order comes from KPReminderGroupSorting, by
 * the kind the group answers in sortKind.
 */
#include "reminders/KPReminderGroup.h"

#include "image/Image.h"
#include "reminders/KPReminderGroupSorting.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Format.h"
#include "text/AttributedString.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderGroup)

KPReminderGroup::KPReminderGroup() = default;

KPReminderGroup::KPReminderGroup(KPReminders reminders)
{
    setReminders(std::move(reminders));
}

KPReminderGroup::~KPReminderGroup() = default;

RefPtr<KPReminderGroup> KPReminderGroup::groupWithReminders(KPReminders reminders)
{
    return make<KPReminderGroup>(std::move(reminders));
}

void KPReminderGroup::setAttributedTitle(RefPtr<AttributedString> title)
{
    m_attributedTitle = std::move(title);
}

void KPReminderGroup::setReminders(KPReminders reminders)
{
    m_reminders = std::move(reminders);
    cacheOverdueReminders();
}

void KPReminderGroup::addReminder(const RefPtr<KPReminder>& reminder)
{
    // The reminder typed into the add row is now a member, so it stops being the new one.
    if (m_newReminder && m_newReminder->isEqual(*reminder))
        m_newReminder = nullptr;
    // Goes to the end whatever the sort kind, with no check for an equal member; sortReminders
    // puts it in its place.
    m_reminders.push_back(reminder);
    if (reminder->overdue())
        m_overdueReminders.push_back(reminder);
}

void KPReminderGroup::removeReminder(const KPReminder& reminder)
{
    auto same = [&](const RefPtr<KPReminder>& member) { return member->isEqual(reminder); };
    m_reminders.erase(std::remove_if(m_reminders.begin(), m_reminders.end(), same), m_reminders.end());
    m_overdueReminders.erase(std::remove_if(m_overdueReminders.begin(), m_overdueReminders.end(), same), m_overdueReminders.end());
}

void KPReminderGroup::rememberIfNew(KPReminder& reminder)
{
    if (reminder.isNew())
        m_newReminder = RefPtr<KPReminder>(&reminder);
}

void KPReminderGroup::joinReminder(KPReminder& reminder)
{
    rememberIfNew(reminder);
}

bool KPReminderGroup::containsReminder(const KPReminder& reminder) const
{
    return indexOfReminder(reminder).has_value();
}

std::optional<size_t> KPReminderGroup::indexOfReminder(const KPReminder& reminder) const
{
    for (size_t i = 0; i < m_reminders.size(); ++i) {
        if (m_reminders[i]->isEqual(reminder))
            return i;
    }
    return std::nullopt;
}

void KPReminderGroup::sortReminders()
{
    // The overdue list keeps its own order, which checkOverdueReminders does not look at.
    KPReminderGroupSorting::sort(m_reminders, sortKind(), m_showCompletedReminders);
}

void KPReminderGroup::cacheOverdueReminders()
{
    m_overdueReminders.clear();
    for (const auto& reminder : m_reminders) {
        if (reminder->overdue())
            m_overdueReminders.push_back(reminder);
    }
}

bool KPReminderGroup::checkOverdueReminders()
{
    // Copied first, because caching again empties the list.
    KPReminders before = m_overdueReminders;
    cacheOverdueReminders();
    if (before.size() != m_overdueReminders.size())
        return false;
    // With equal sizes, looking one way is enough: A, B before and A, C now fails on C. The new
    // list is kept even when the answer is false, so the next check compares with it.
    for (const auto& reminder : m_overdueReminders) {
        if (std::none_of(before.begin(), before.end(), [&](const RefPtr<KPReminder>& old) { return old->isEqual(*reminder); }))
            return false;
    }
    return true;
}

String KPReminderGroup::description() const
{
    return format("<%@ %@: %d>", { className(), m_title, int64_t(m_reminders.size()) });
}
