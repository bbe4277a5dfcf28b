/*
 * Declares a search over calendar items that serves as the base for several kinds. The sequence is
 * fixed in the private findItems, which is not virtual; a derived class changes only the hooks it
 * calls. The settings are private too, so a derived class reaches them through the accessors.
 */
#pragma once

#include "engine/KPTask.h"
#include "runtime/Date.h"
#include <optional>
#include <vector>

namespace Orvex {
class CalendarItem;
class EventCalendar;
class EventStore;
} // namespace Orvex

// Keys of the fields in the class table. A derived class uses them to address an inherited row, as
// Find Reminders does to relabel the list.
inline constexpr const char* TASK_PROP_GET_EVENTS_START_DATE = "startDate";
inline constexpr const char* TASK_PROP_GET_EVENTS_END_DATE = "endDate";
inline constexpr const char* TASK_PROP_GET_EVENTS_FILTER = "filter";
inline constexpr const char* TASK_PROP_GET_EVENTS_LIST = "list";
inline constexpr const char* TASK_PROP_GET_EVENTS_LIMIT_MAX_COUNT = "limitMaxCount";
inline constexpr const char* TASK_PROP_GET_EVENTS_MAX_COUNT = "maxCount";

// Find Events: the events of a date range in chosen calendars, kept by a filter and limited in number,
// as event value holders. Find Reminders answers the hooks for reminders.
class KPTask_FindEvents : public KPTask {
    ORVEX_OBJECT(KPTask_FindEvents, KPTask)
public:
    KPTask_FindEvents();

    const Orvex::String& startDate() const { return m_startDate; }
    void setStartDate(Orvex::String value) { setField<&KPTask_FindEvents::m_startDate>(std::move(value)); }
    const Orvex::String& endDate() const { return m_endDate; }
    void setEndDate(Orvex::String value) { setField<&KPTask_FindEvents::m_endDate>(std::move(value)); }
    const Orvex::String& filter() const { return m_filter; }
    void setFilter(Orvex::String value) { setField<&KPTask_FindEvents::m_filter>(std::move(value)); }
    const Orvex::String& list() const { return m_list; }
    void setList(Orvex::String value) { setField<&KPTask_FindEvents::m_list>(std::move(value)); }
    bool limitMaxCount() const { return m_limitMaxCount; }
    void setLimitMaxCount(bool value) { setField<&KPTask_FindEvents::m_limitMaxCount>(value); }
    int32_t maxCount() const { return m_maxCount; }
    void setMaxCount(int32_t value) { setField<&KPTask_FindEvents::m_maxCount>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    bool takesInput() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

    // The hooks of the kind of item.
    virtual int32_t calendarEntityType() const;
    // accessRequired puts this number in its set, so it must fit the kind given by
    // calendarEntityType.
    virtual int32_t calendarEntityTypeAccess() const { return 3; }
    // "events", "calendar".
    virtual Orvex::String entityWord() const { return "events"; }
    virtual Orvex::String calendarWord() const { return "calendar"; }
    // The items of the range in the calendars (none: every calendar of the kind), in the store's order.
    virtual std::vector<Orvex::RefPtr<Orvex::CalendarItem>> calendarItems(Orvex::EventStore&,
        std::optional<Orvex::Date> start, std::optional<Orvex::Date> end,
        const std::vector<Orvex::RefPtr<Orvex::EventCalendar>>&);
    // When true, findItems may call calendarItems a second time with neither start nor end, and
    // the override must then return only items without a due date.
    virtual bool returnNoDueDateEvents() const { return false; }
    virtual Orvex::Value eventValueHolder(const Orvex::CalendarItem&) const;
    // Gives the element class of the list that primaryVariableType describes, so it should match
    // what calendarItems returns.
    virtual const Orvex::ClassInfo& itemClass() const;

private:
    void findItems(KPRuntimeActionContext&);

    // The dates are kept as expressions and evaluated on each run. A blank start means the start
    // of today, a blank end one day after the start.
    Orvex::String m_startDate;
    Orvex::String m_endDate;
    Orvex::String m_filter;
    // Calendar titles separated by commas, possibly with macros; blank means every calendar of the
    // kind.
    Orvex::String m_list;
    bool m_limitMaxCount { false };
    // Ignored unless m_limitMaxCount is set.
    int32_t m_maxCount { 1 };
};
