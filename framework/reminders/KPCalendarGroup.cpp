/*
 * Keeps an ordered set of lists under one title, with removal and moving both finding their row
 * through indexOfCalendar. Adding does not look for duplicates, and a list that is not found
 * leaves the group unchanged.
 */
#include "reminders/KPCalendarGroup.h"

#include "runtime/ClassBuilder.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarGroup)

RefPtr<KPCalendarGroup> KPCalendarGroup::groupWithTitle(const String& title, KPCalendars calendars)
{
    return make<KPCalendarGroup>(title, std::move(calendars));
}

KPCalendarGroup::KPCalendarGroup(const String& title, KPCalendars calendars)
    : m_title(title)
    , m_calendars(std::move(calendars))
{
}

std::optional<size_t> KPCalendarGroup::indexOfCalendar(const KPCalendar& calendar) const
{
    for (size_t index = 0; index < m_calendars.size(); ++index) {
        if (m_calendars[index].get() == &calendar || m_calendars[index]->calendarIdentifier() == calendar.calendarIdentifier())
            return index;
    }
    return std::nullopt;
}

void KPCalendarGroup::addCalendar(RefPtr<KPCalendar> calendar)
{
    m_calendars.push_back(std::move(calendar));
}

void KPCalendarGroup::removeCalendar(const KPCalendar& calendar)
{
    if (std::optional<size_t> index = indexOfCalendar(calendar))
        m_calendars.erase(m_calendars.begin() + static_cast<ptrdiff_t>(*index));
}

void KPCalendarGroup::moveCalendar(const KPCalendar& calendar, size_t toIndex)
{
    std::optional<size_t> from = indexOfCalendar(calendar);
    if (!from)
        return;
    // Holds the list while it is out of the vector, which may have had the last reference to it.
    RefPtr<KPCalendar> moved = m_calendars[*from];
    m_calendars.erase(m_calendars.begin() + static_cast<ptrdiff_t>(*from));
    // The target counts rows after the removal: in A, B, C, moving A to 1 gives B, A, C. Moving it
    // to 3 is cut to 2, the end.
    toIndex = std::min(toIndex, m_calendars.size());
    m_calendars.insert(m_calendars.begin() + static_cast<ptrdiff_t>(toIndex), std::move(moved));
}
