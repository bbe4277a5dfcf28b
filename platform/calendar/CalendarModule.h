#pragma once

#include "calendar/ItemDateComponents.h"
#include "modules/ModuleLoader.h"
#include "runtime/Date.h"
#include "runtime/String.h"
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

class CalendarItem;

// A parsed iCalendar file and a component in it (an event, a reminder, a changed occurrence), as the
// calendar module's library holds them.
struct CalendarDocument;
struct CalendarComponent;

struct CalendarDocumentDeleter {
    void operator()(CalendarDocument*) const;
};
using CalendarDocumentPtr = std::unique_ptr<CalendarDocument, CalendarDocumentDeleter>;

// A date-time with the fields the module's library keeps: the wall-clock time and the zone it is in
// (the library's own zone: a built-in one, or one defined in a file).
struct CalendarTime {
    int year { 0 };
    int month { 0 };
    int day { 0 };
    int hour { 0 };
    int minute { 0 };
    int second { 0 };
    int isDate { 0 };
    int isDaylight { 0 };
    const void* zone { nullptr };
};

// The file behind a calendar item.
struct CalendarItemSource {
    CalendarDocumentPtr calendar;
    // Until the item is changed, the document it was read from, shared with the store: `calendar`
    // and `master` are null then.
    std::shared_ptr<const CalendarDocument> shared;
    // Or, for a file read without the module's parser, its text.
    std::shared_ptr<const std::string> text;
    // The item's VEVENT or VTODO (the one without RECURRENCE-ID).
    CalendarComponent* master { nullptr };
    // The file within its calendar's folder; null until saved.
    String fileName;
    // For one occurrence of a repeating event: its original start, and its own component when it
    // was changed apart from the series.
    std::optional<CalendarTime> recurrenceId;
    CalendarComponent* occurrence { nullptr };
};

// An event or one occurrence of a repeating event within a range of dates.
struct CalendarOccurrence {
    // None for an event that does not repeat.
    std::optional<CalendarTime> recurrenceId;
    // The occurrence has a component of its own, with its own fields.
    bool changedApart { false };
    Date start;
    Date end;
};

// What the calendar module (libical) offers; see modules/ModuleLoader.h. The calendar store reads and
// writes its files through it; without it the store holds calendars but no items, and saving fails
// with the reason.
struct CalendarModule {
    static constexpr ModuleLoader::Description description { "liborvex-calendar.so", "orvexCalendarModule", 1,
        "Calendars and reminders" };

    int version { 0 };

    // The file's calendar, a bare VEVENT or VTODO wrapped in one; null when it holds no event or reminder.
    CalendarDocument* (*parse)(std::string_view text) { nullptr };
    // A new calendar holding one new event or reminder with the identifier.
    CalendarDocument* (*create)(bool event, const String& identifier) { nullptr };
    CalendarDocument* (*copy)(const CalendarDocument*) { nullptr };
    void (*release)(CalendarDocument*) { nullptr };
    std::string (*serialize)(const CalendarDocument*) { nullptr };
    // The event or reminder of the file (the component without RECURRENCE-ID).
    CalendarComponent* (*master)(const CalendarDocument*) { nullptr };
    bool (*holdsReminder)(const CalendarDocument*) { nullptr };
    // The UID of the file's item; setting it changes every component of the item.
    String (*identifier)(const CalendarDocument*) { nullptr };
    void (*setIdentifier)(CalendarDocument*, const String&) { nullptr };

    // The event and its occurrences that overlap the range (at most 100,000 from each rule).
    std::vector<CalendarOccurrence> (*occurrences)(const CalendarDocument*, Date start, Date end) { nullptr };
    // The component of the occurrence that starts originally at the time, or null.
    CalendarComponent* (*occurrenceComponent)(const CalendarDocument*, const CalendarTime&) { nullptr };
    // Gives the source's occurrence a component of its own, a copy of the series' without its rules.
    void (*separateOccurrence)(CalendarItemSource&) { nullptr };
    // The file with the occurrence excluded from its series and its own component dropped.
    std::string (*withoutOccurrence)(const CalendarDocument*, const CalendarTime&) { nullptr };
    // Negative, zero or positive as the first moment is before, at or after the second.
    int (*compareTimes)(const CalendarTime&, const CalendarTime&) { nullptr };

    // The item's fields from its source, and its changed fields into it.
    void (*readItem)(CalendarItem&, CalendarItemSource&) { nullptr };
    void (*writeItem)(CalendarItem&, CalendarItemSource&) { nullptr };

    // As ItemDateComponents::date and ItemDateComponents::fromDate.
    std::optional<Date> (*dateOfComponents)(const ItemDateComponents&) { nullptr };
    std::optional<ItemDateComponents> (*componentsOfDate)(Date, const String& timeZone, bool withTime) { nullptr };
    // The identifier of the process's current zone ($TZ, /etc/timezone, /etc/localtime), else "UTC".
    String (*currentZoneName)() { nullptr };
};

} // namespace Orvex
