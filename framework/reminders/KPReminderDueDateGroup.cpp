/*
 * Ties a group of reminders to one optional day, m_day, from which its identifier, header colour
 * and membership test follow. A reminder that is added first joins, which rewrites its due date if
 * it belongs elsewhere, and is then handed to the base class.
 */
#include "reminders/KPReminderDueDateGroup.h"

#include "reminders/KPReminderDates.h"
#include "reminders/KPRemindersPalette.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderDueDateGroup)

KPReminderDueDateGroup::KPReminderDueDateGroup()
{
    setTitleColor(SystemColors::black());
}

void KPReminderDueDateGroup::setDueDateComponents(std::optional<ItemDateComponents> day)
{
    m_day = std::move(day);
    // The colour is settled here, when the day is set, and not again when the day passes.
    setTitleColor(isOverdue() ? KPRemindersPalette::red() : KPRemindersPalette::label());
}

std::optional<Date> KPReminderDueDateGroup::date() const
{
    return m_day ? m_day->date() : std::nullopt;
}

bool KPReminderDueDateGroup::isToday() const
{
    auto day = date();
    return day && KPReminderDates::isToday(*day);
}

bool KPReminderDueDateGroup::isOverdue() const
{
    auto day = date();
    // The second test keeps today out even when the day's date lies before the present moment.
    return day && *day < Clock::now() && !KPReminderDates::isToday(*day);
}

Value KPReminderDueDateGroup::id() const
{
    // Must stay equal to the builder's groupUIDForReminder, which is matched against it.
    if (!m_day)
        return Value("2099-01-01");
    return format("%d-%d-%d", { m_day->year, m_day->month, m_day->day });
}

RefPtr<Image> KPReminderDueDateGroup::icon() const
{
    return KPBundleImage::named("clock-selected");
}

void KPReminderDueDateGroup::addReminder(const RefPtr<KPReminder>& reminder)
{
    joinReminder(*reminder);
    KPReminderGroup::addReminder(reminder);
}

void KPReminderDueDateGroup::joinReminder(KPReminder& reminder)
{
    KPReminderGroup::joinReminder(reminder);
    // A member keeps its due date untouched, and with it a time of day that the next line would
    // drop.
    if (isMemberReminder(reminder))
        return;
    reminder.setDueDateComponents(m_day ? std::optional(ItemDateComponents::dateOnly(m_day->year, m_day->month, m_day->day)) : std::nullopt);
}

bool KPReminderDueDateGroup::isMemberReminder(const KPReminder& reminder) const
{
    auto due = reminder.dueDateComponents();
    if (!m_day)
        return !due;
    return due && KPReminderDates::sameDay(*due, *m_day);
}
