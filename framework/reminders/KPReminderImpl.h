#pragma once

#include "reminders/KPReminder.h"
#include <mutex>

namespace Orvex {
class CalendarReminder;
}

class KPLocation;
class KPRemindersDataSourceImpl;

// A reminder of the calendar store (a VTODO) with the reminders manager's block in its notes: the
// person's text, then "////" and one compact JSON object with the action (and when and by whom it was
// written), the flag, the relative due date, a template's location alarm, the title mark, custom data
// and the tags. The block is read once per wrapper, on the first use of a value it holds, and written
// again on every change of one (under the wrapper's lock); saving is the data source's business.
//
// A reminder in a template keeps no due date and no active alarm: its due day is relative and its
// location alarm waits in the block until it is copied into a list.
class KPReminderImpl final : public KPReminder {
    ORVEX_OBJECT(KPReminderImpl, KPReminder)
public:
    KPReminderImpl(Orvex::RefPtr<Orvex::CalendarReminder>, Orvex::RefPtr<KPRemindersDataSourceImpl>);
    ~KPReminderImpl() override;
    static Orvex::RefPtr<KPReminderImpl> reminderWithReminder(
        Orvex::RefPtr<Orvex::CalendarReminder>, Orvex::RefPtr<KPRemindersDataSourceImpl>);

    // "None", "!", "!!", "!!!" for 0, 9, 5, 1; null for any other priority.
    static Orvex::String priorityAsString(uint64_t priority);
    static std::vector<Orvex::String> sortedTagsForReminder(const KPReminder&);
    static std::vector<Orvex::String> sortedTags(const Tags&);
    // The place of the reminder's first location alarm, or null.
    static Orvex::RefPtr<KPLocation> getLocationForReminder(const KPReminder&);
    // An alarm for arriving at (or leaving) the place, titled with its named description, with the
    // radius the place was given.
    static Orvex::CalendarAlarm alarmForLocation(const KPLocation&);

    Orvex::CalendarReminder& reminder() const { return *m_reminder; }

    std::optional<Orvex::ItemDateComponents> startDateComponents() const override;
    void setStartDateComponents(std::optional<Orvex::ItemDateComponents>) override;
    std::optional<Orvex::ItemDateComponents> dueDateComponents() const override;
    std::optional<Orvex::Date> dueDate() const override;
    void setDueDateComponents(std::optional<Orvex::ItemDateComponents>) override;
    bool allDay() const override;
    bool overdue() const override;
    bool flagged() const override;
    void setFlagged(bool) override;
    bool isCompleted() const override;
    void setCompleted(bool) override;
    std::optional<Orvex::Date> completionDate() const override;
    void setCompletionDate(std::optional<Orvex::Date>) override;
    uint64_t priority() const override;
    void setPriority(uint64_t) override;
    int32_t relativeDueDate() const override;
    void setRelativeDueDate(int32_t) override;
    Orvex::RefPtr<KPCalendar> calendar() const override;
    void setCalendar(Orvex::RefPtr<KPCalendar>) override;
    // The identifier of the list the store has the reminder in (null for none), without a wrapper of it.
    Orvex::String storedCalendarIdentifier() const;
    // The type of `calendar()` (none without a list), without making the wrapper.
    std::optional<int64_t> calendarType() const;
    Orvex::String calendarItemIdentifier() const override;
    Orvex::String calendarItemExternalIdentifier() const override;
    Orvex::String displayTitle() const override { return title(); }
    Orvex::String title() const override;
    void setTitle(const Orvex::String&) override;
    Orvex::String location() const override;
    void setLocation(const Orvex::String&) override;
    Orvex::String notes() const override;
    void setNotes(const Orvex::String&) override;
    Orvex::String URL() const override;
    void setURL(const Orvex::String&) override;
    std::optional<Orvex::Date> lastModifiedDate() const override;
    std::optional<Orvex::Date> creationDate() const override;
    Orvex::String timeZone() const override;
    void setTimeZone(const Orvex::String&) override;
    bool hasAlarms() const override;
    bool hasLocationAlarms() const override;
    bool hasChanges() const override;
    bool hasRecurrenceRules() const override;
    bool hasNotes() const override;
    std::vector<Orvex::CalendarAlarm> alarms() const override;
    void setAlarms(std::vector<Orvex::CalendarAlarm>) override;
    void addAlarm(const Orvex::CalendarAlarm&) override;
    void removeAlarm(const Orvex::CalendarAlarm&) override;
    void alarmChanged(size_t index, const Orvex::CalendarAlarm&) override;
    Orvex::String locationAlarmsAsString() const override;
    bool isNew() const override;
    Orvex::RefPtr<KPAction> action() const override;
    void setAction(Orvex::RefPtr<KPAction>) override;
    Orvex::RefPtr<Orvex::Dictionary> customData() const override;
    void setCustomData(Orvex::RefPtr<Orvex::Dictionary>) override;
    bool titleChanged() const override;
    void setTitleChanged(bool) override;
    Tags tags() const override;
    void setTags(Tags) override;
    Orvex::RefPtr<KPRemindersDataSource> remindersDataSource() const override;
    Orvex::RefPtr<KPReminder> copy() const override;

    // Whether anything needs the block.
    bool needToUpdateInternalData() const;
    // Writes the notes again: the person's text and, when needed, the block with the action.
    void updateNotes(Orvex::RefPtr<KPAction>);
    void parseNotes() const;
    void migrateToInternalData();
    void migrateFromInternalData();

    // Wrappers of the same store reminder are equal.
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;
    Orvex::String description() const override;

private:
    bool inTemplate() const;
    void ensureParsed() const;

    mutable std::recursive_mutex m_lock;
    Orvex::RefPtr<Orvex::CalendarReminder> m_reminder;
    Orvex::RefPtr<KPRemindersDataSourceImpl> m_dataSource;
    mutable Orvex::RefPtr<KPCalendar> m_calendar;
    mutable bool m_calendarResolved { false };
    // What the block holds, once read.
    mutable bool m_notesParsed { false };
    mutable Orvex::String m_notes;
    mutable bool m_flagged { false };
    mutable int32_t m_relativeDueDate { 0 };
    // The alarms a template reminder keeps aside.
    mutable std::vector<Orvex::CalendarAlarm> m_alarms;
    mutable Orvex::RefPtr<Orvex::Dictionary> m_customData;
    mutable bool m_titleChanged { false };
    mutable Tags m_tags;
};
