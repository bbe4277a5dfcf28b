/*
 * Holds what the smart lists share: identity by identifier, and a filter over the data source's
 * reminders. On its own the base lists and counts nothing; a subclass gets its content by
 * overriding listReminders to call listFiltered, which puts each returned reminder to the
 * subclass's includesReminder. listFiltered and defaultCalendar use the data source without a null
 * check, so one must be given at construction.
 */
#include "reminders/KPCustomCalendar.h"

#include "reminders/KPReminderCounts.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSource.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCustomCalendar)

KPCustomCalendar::KPCustomCalendar(const String& calendarIdentifier, RefPtr<Image> icon, const String& title,
    RefPtr<Color> color, RefPtr<KPRemindersDataSource> dataSource)
    : m_calendarIdentifier(calendarIdentifier)
    , m_icon(std::move(icon))
    , m_title(title)
    , m_color(std::move(color))
    , m_remindersDataSource(std::move(dataSource))
{
}

KPCustomCalendar::~KPCustomCalendar() = default;

RefPtr<KPCustomCalendar> KPCustomCalendar::calendarWithCalendarIdentifier(const String& calendarIdentifier,
    RefPtr<Image> icon, const String& title, RefPtr<Color> color, RefPtr<KPRemindersDataSource> dataSource)
{
    return make<KPCustomCalendar>(calendarIdentifier, std::move(icon), title, std::move(color), std::move(dataSource));
}

RefPtr<KPReminderCounts> KPCustomCalendar::countReminders(const KPReminders&) const
{
    return make<KPReminderCountsImpl>();
}

void KPCustomCalendar::listReminders(ListCompletion completion, bool) const
{
    // Completes before returning, with an empty list, whatever the second argument.
    completion({});
}

void KPCustomCalendar::listFiltered(ListCompletion completion, bool includeCompleted) const
{
    // The callback holds this reference because includesReminder runs on the calendar, which must
    // outlive the request even if its owner lets go of it.
    RefPtr<const KPCustomCalendar> protectedThis(this);
    m_remindersDataSource->listRemindersForCalendar(RefPtr<KPCalendar>(const_cast<KPCustomCalendar*>(this)),
        [protectedThis, completion = std::move(completion)](KPReminders reminders) {
            KPReminders kept;
            for (auto& reminder : reminders) {
                if (protectedThis->includesReminder(*reminder))
                    kept.push_back(std::move(reminder));
            }
            completion(std::move(kept));
        },
        includeCompleted, false);
}

RefPtr<KPCalendar> KPCustomCalendar::defaultCalendar() const
{
    return m_remindersDataSource->defaultCalendar();
}

bool KPCustomCalendar::isInList(const KPReminder& reminder)
{
    // The smart lists ask this of every reminder: one of the store's answers without a wrapper of its list.
    if (reminder.isMemberOf(KPReminderImpl::staticClass()))
        return static_cast<const KPReminderImpl&>(reminder).calendarType() == KPCalendarTypeList;
    // Other reminder classes are asked through their calendar; one without a calendar counts as
    // outside the lists.
    RefPtr<KPCalendar> list = reminder.calendar();
    return list && list->calendarType() == KPCalendarTypeList;
}

bool KPCustomCalendar::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // The class must match exactly, so a base object with the identifier "flagged" differs from a
    // KPFlaggedRemindersCalendar. Title and colour are left out, and hash uses the identifier
    // alone, so equal calendars hash alike.
    if (&other.classInfo() != &classInfo())
        return false;
    return m_calendarIdentifier == static_cast<const KPCustomCalendar&>(other).m_calendarIdentifier;
}

String KPCustomCalendar::description() const
{
    return format("<%@ %@>", { className(), m_calendarIdentifier });
}
