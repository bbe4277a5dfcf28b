/*
 * Holds the settings of a task that adds one calendar event. Title, note, link and calendar are
 * texts whose macros are expanded during the run, while start, end and alert name variables whose
 * values are looked up then. The public perform method waits for calendar access and then lets the
 * private addEvent build and save the event.
 */
#pragma once

#include "engine/KPTask.h"

// Add Event: one event in the calendar store from a title, a start and an end (or a duration), an
// all-day flag, an alarm, a note, a link and a calendar chosen by title. Gives no output.
class KPTask_AddEvent final : public KPTask {
    ORVEX_OBJECT(KPTask_AddEvent, KPTask)
public:
    const Orvex::String& event() const { return m_event; }
    void setEvent(Orvex::String value) { setField<&KPTask_AddEvent::m_event>(std::move(value)); }
    const Orvex::String& startDate() const { return m_startDate; }
    void setStartDate(Orvex::String value) { setField<&KPTask_AddEvent::m_startDate>(std::move(value)); }
    const Orvex::String& endDate() const { return m_endDate; }
    void setEndDate(Orvex::String value) { setField<&KPTask_AddEvent::m_endDate>(std::move(value)); }
    bool allDay() const { return m_allDay; }
    void setAllDay(bool value) { setField<&KPTask_AddEvent::m_allDay>(value); }
    const Orvex::String& note() const { return m_note; }
    void setNote(Orvex::String value) { setField<&KPTask_AddEvent::m_note>(std::move(value)); }
    const Orvex::String& url() const { return m_url; }
    void setUrl(Orvex::String value) { setField<&KPTask_AddEvent::m_url>(std::move(value)); }
    const Orvex::String& alert() const { return m_alert; }
    void setAlert(Orvex::String value) { setField<&KPTask_AddEvent::m_alert>(std::move(value)); }
    int32_t defaultAlert() const { return m_defaultAlert; }
    void setDefaultAlert(int32_t value) { setField<&KPTask_AddEvent::m_defaultAlert>(value); }
    const Orvex::String& calendar() const { return m_calendar; }
    void setCalendar(Orvex::String value) { setField<&KPTask_AddEvent::m_calendar>(std::move(value)); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    bool takesInput() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    // Reports success or failure through the run's task result, so each way out has to set one.
    void addEvent(KPRuntimeActionContext&);

    Orvex::String m_event;
    Orvex::String m_startDate;
    // The variable may hold a date or a number of seconds after the start; empty means one hour.
    Orvex::String m_endDate;
    bool m_allDay { false };
    Orvex::String m_note;
    Orvex::String m_url;
    // When this names a variable, its value is used before m_defaultAlert.
    Orvex::String m_alert;
    // Minutes before the start, where a negative number means no alarm.
    int32_t m_defaultAlert { 0 };
    // Compared without regard to case; empty picks the store's default calendar.
    Orvex::String m_calendar;
};
