#pragma once

#include "calendar/CalendarAlarm.h"
#include "calendar/ItemDateComponents.h"
#include "runtime/Object.h"
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace Orvex {
class Dictionary;
}

class KPAction;
class KPCalendar;
class KPRemindersDataSource;

// One reminder of the reminders store as the reminders manager sees it: the store's fields, and the
// manager's own ones kept in the block at the end of its notes (flag, relative due date, tags, whether
// the person titled it, custom data, an attached action). Changes stay on the object until the data
// source saves it. Wrappers of the same reminder are equal.
class KPReminder : public Orvex::Object {
    ORVEX_OBJECT(KPReminder, Orvex::Object)
public:
    using Tags = std::set<Orvex::String>;

    virtual std::optional<Orvex::ItemDateComponents> startDateComponents() const = 0;
    virtual void setStartDateComponents(std::optional<Orvex::ItemDateComponents>) = 0;
    virtual std::optional<Orvex::ItemDateComponents> dueDateComponents() const = 0;
    virtual void setDueDateComponents(std::optional<Orvex::ItemDateComponents>) = 0;
    // Due on a day without an hour.
    virtual bool allDay() const = 0;
    virtual bool overdue() const = 0;
    virtual bool flagged() const = 0;
    virtual void setFlagged(bool) = 0;
    virtual bool isCompleted() const = 0;
    virtual void setCompleted(bool) = 0;
    virtual std::optional<Orvex::Date> completionDate() const = 0;
    virtual void setCompletionDate(std::optional<Orvex::Date>) = 0;
    // 0 none, 1 highest ... 9 lowest.
    virtual uint64_t priority() const = 0;
    virtual void setPriority(uint64_t) = 0;
    // 0 none, -1 today, -2 tomorrow, -3 the coming Saturday, n > 0 in n days.
    virtual int32_t relativeDueDate() const = 0;
    virtual void setRelativeDueDate(int32_t) = 0;
    virtual Orvex::RefPtr<KPCalendar> calendar() const = 0;
    virtual void setCalendar(Orvex::RefPtr<KPCalendar>) = 0;
    virtual Orvex::String calendarItemIdentifier() const = 0;
    virtual Orvex::String calendarItemExternalIdentifier() const = 0;
    virtual Orvex::String displayTitle() const = 0;
    virtual Orvex::String title() const = 0;
    virtual void setTitle(const Orvex::String&) = 0;
    virtual Orvex::String location() const = 0;
    virtual void setLocation(const Orvex::String&) = 0;
    // The person's part of the notes, without the block.
    virtual Orvex::String notes() const = 0;
    virtual void setNotes(const Orvex::String&) = 0;
    virtual Orvex::String URL() const = 0;
    virtual void setURL(const Orvex::String&) = 0;
    virtual std::optional<Orvex::Date> lastModifiedDate() const = 0;
    virtual std::optional<Orvex::Date> creationDate() const = 0;
    // A zone identifier, or null for floating dates.
    virtual Orvex::String timeZone() const = 0;
    virtual void setTimeZone(const Orvex::String&) = 0;
    virtual bool hasAlarms() const = 0;
    virtual bool hasLocationAlarms() const = 0;
    virtual bool hasChanges() const = 0;
    virtual bool hasRecurrenceRules() const = 0;
    virtual bool hasNotes() const = 0;
    virtual std::vector<Orvex::CalendarAlarm> alarms() const = 0;
    virtual void setAlarms(std::vector<Orvex::CalendarAlarm>) = 0;
    virtual void addAlarm(const Orvex::CalendarAlarm&) = 0;
    // The alarm equal to the given one (the first such), when there is one.
    virtual void removeAlarm(const Orvex::CalendarAlarm&) = 0;
    // The alarm at the index of `alarms` takes the given fields.
    virtual void alarmChanged(size_t index, const Orvex::CalendarAlarm&) = 0;
    // "Entering: " or "Leaving: " and the place of the first location alarm; null without one.
    virtual Orvex::String locationAlarmsAsString() const = 0;
    virtual bool isNew() const = 0;
    virtual Orvex::RefPtr<KPAction> action() const = 0;
    virtual void setAction(Orvex::RefPtr<KPAction>) = 0;
    virtual Orvex::RefPtr<Orvex::Dictionary> customData() const = 0;
    virtual void setCustomData(Orvex::RefPtr<Orvex::Dictionary>) = 0;
    virtual bool titleChanged() const = 0;
    virtual void setTitleChanged(bool) = 0;
    virtual Tags tags() const = 0;
    virtual void setTags(Tags) = 0;
    virtual Orvex::RefPtr<KPRemindersDataSource> remindersDataSource() const = 0;

    // A new, unsaved reminder of the store like this one (Part of the copy rules: title, notes,
    // priority, flag, dates, location, link, alarms and a new copy of the action).
    virtual Orvex::RefPtr<KPReminder> copy() const = 0;

    // The date of the due date components, none without them.
    virtual std::optional<Orvex::Date> dueDate() const;
};

using KPReminders = std::vector<Orvex::RefPtr<KPReminder>>;
