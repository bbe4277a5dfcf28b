#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"
#include <optional>

namespace Orvex {
class Array;
class Dictionary;
class EventCalendar;
class EventStore;
} // namespace Orvex

// Add Reminder: one reminder in the calendar store from a title, an optional due date with an alarm,
// a note, a list, a link, a priority and a completed flag; the output is the new reminder. The class
// also owns the alert offsets and the calendar lookup that Add Event shares.
class KPTask_AddReminder final : public KPTask {
    ORVEX_OBJECT(KPTask_AddReminder, KPTask)
public:
    // The twelve offsets the editor offers, in minutes before the due time (-1 for none), in order.
    static Orvex::RefPtr<Orvex::Array> listAlerts();
    // The text of any offset: "None", "At time of event or reminder", "%d minutes before" and so on.
    static Orvex::String alertAsString(int32_t minutes);
    // The text of each listed offset to the offset.
    static Orvex::RefPtr<Orvex::Dictionary> alertDataSource();
    // 0 "None", 9 "!", 5 "!!", 1 "!!!".
    KP_OPTION_TABLE(priorityTable, priorityValues, priorityNames, priorityNamesMap, priorityName)

    // The calendar of the entity type (0 events, 1 reminders) titled so, whatever the case of its
    // letters; an empty title gives the default calendar. A missing one is made only when `create`
    // says so; null when there is none or making it failed (the reason in `error`).
    static Orvex::RefPtr<Orvex::EventCalendar> getCalendar(const Orvex::String& title, Orvex::EventStore&,
        int32_t entityType, bool create = false, Orvex::String* error = nullptr);
    // The calendar for a new item of a task: the lookup above, asking the person before a calendar is
    // made. Null with the run's fail message set when there is none to use.
    static Orvex::RefPtr<Orvex::EventCalendar> calendarForNewItem(
        KPTask&, const Orvex::String& title, Orvex::EventStore&, int32_t entityType);
    // The alert offset: the alert variable's value, else the default, read as a whole number (0 when
    // it is not one).
    static int32_t alertOffset(KPActionContext&, const Orvex::String& alertVariable, int32_t defaultAlert);
    // The moment of a date value (a date, or a date of the date picker), none for anything else.
    static std::optional<Orvex::Date> dateOfValue(const Orvex::Value&);

    const Orvex::String& reminder() const { return m_reminder; }
    void setReminder(Orvex::String value) { setField<&KPTask_AddReminder::m_reminder>(std::move(value)); }
    const Orvex::String& date() const { return m_date; }
    void setDate(Orvex::String value) { setField<&KPTask_AddReminder::m_date>(std::move(value)); }
    const Orvex::String& list() const { return m_list; }
    void setList(Orvex::String value) { setField<&KPTask_AddReminder::m_list>(std::move(value)); }
    const Orvex::String& url() const { return m_url; }
    void setUrl(Orvex::String value) { setField<&KPTask_AddReminder::m_url>(std::move(value)); }
    const Orvex::String& alert() const { return m_alert; }
    void setAlert(Orvex::String value) { setField<&KPTask_AddReminder::m_alert>(std::move(value)); }
    int32_t defaultAlert() const { return m_defaultAlert; }
    void setDefaultAlert(int32_t value) { setField<&KPTask_AddReminder::m_defaultAlert>(value); }
    const Orvex::String& priority() const { return m_priority; }
    void setPriority(Orvex::String value) { setField<&KPTask_AddReminder::m_priority>(std::move(value)); }
    int32_t priorityDefault() const { return m_priorityDefault; }
    void setPriorityDefault(int32_t value) { setField<&KPTask_AddReminder::m_priorityDefault>(value); }
    const Orvex::String& completed() const { return m_completed; }
    void setCompleted(Orvex::String value) { setField<&KPTask_AddReminder::m_completed>(std::move(value)); }
    bool completedDefault() const { return m_completedDefault; }
    void setCompletedDefault(bool value) { setField<&KPTask_AddReminder::m_completedDefault>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    void addReminder(KPRuntimeActionContext&);

    Orvex::String m_reminder;
    Orvex::String m_date;
    Orvex::String m_list;
    Orvex::String m_url;
    Orvex::String m_alert;
    int32_t m_defaultAlert { 0 };
    Orvex::String m_priority;
    int32_t m_priorityDefault { 0 };
    Orvex::String m_completed;
    bool m_completedDefault { false };
};
