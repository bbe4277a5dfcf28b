#pragma once

#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include "core/RefCounted.h"
#include "fs/StoreFolderWatch.h"
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Orvex {

struct CalendarModule;
struct CalendarDocument;

// Which reminders EventStore::reminders answers.
struct ReminderQuery {
    enum class Completion { Any, Incomplete, Completed };
    // Empty: every reminder calendar.
    std::vector<RefPtr<EventCalendar>> calendars;
    Completion completion { Completion::Any };
    // Bounds of the due date (incomplete reminders) or of the completion date (completed ones):
    // from the start on, before the end. A bound leaves out the reminders without that date.
    std::optional<Date> start;
    std::optional<Date> end;
    // Only the reminders of exactly this title.
    std::optional<String> title;
};

// The calendar store: a folder of calendars, "<data root>/Calendars/<calendar id>/", each a folder of
// iCalendar files, one event (VEVENT) or reminder (VTODO) per file named "<UID>.ics", the layout that
// calendar sync tools keep on Linux. A calendar folder describes itself in small text files:
// "displayname" (its title) and "color" ("#RRGGBB"), as sync tools write them, and "entitytype"
// ("events" or "reminders"; when missing, a folder holding a VTODO holds reminders).
//
// Items of other programs are read as they are; a file without a UID, with one that cannot name a
// file, or with the UID of an item read before gets a fresh one, written back at once. Saving an
// item rewrites only what was changed through it, keeping the rest of its file. Files are read
// again when they change (while the folder watcher runs, the folders are looked at only after it saw
// a change); when the folder changes, by this process or another, the store posts
// "EKEventStoreChangedNotification" on the default notification centre from its watcher thread.
// Every call may come from any thread. The files are read and written through the calendar module
// (calendar/CalendarModule.h): without it the store keeps its calendars, holds no items, and saving
// an item fails with the loader's reason.
class EventStore final : public RefCounted<EventStore> {
public:
    static constexpr const char* changedNotification = "EKEventStoreChangedNotification";

    // The store of the current data root's folder, made anew when the data root changes.
    static RefPtr<EventStore> shared();
    static String defaultFolder();
    static RefPtr<EventStore> create(const String& folder, bool watch = true);

    const String& folder() const { return m_folder; }

    // The calendars of a kind, in the order of their folders' names.
    std::vector<RefPtr<EventCalendar>> calendars(CalendarEntityType);
    RefPtr<EventCalendar> calendar(const String& identifier);
    // The first calendar of the kind; one titled "Calendar" or "Reminders" is made when there is none.
    RefPtr<EventCalendar> defaultCalendar(CalendarEntityType);
    // A new calendar with a fresh identifier, saved by saveCalendar.
    RefPtr<EventCalendar> newCalendar(CalendarEntityType);
    bool saveCalendar(EventCalendar&, String* error = nullptr);
    // Removes the calendar with every item in it.
    bool removeCalendar(EventCalendar&, String* error = nullptr);

    // The event (its series, for a repeating one) or reminder with the identifier, or null.
    RefPtr<CalendarItem> calendarItem(const String& identifier);
    std::vector<RefPtr<CalendarItem>> calendarItems(const EventCalendar&);
    // The events and occurrences of repeating events that overlap the range, by start date.
    // Empty calendars: every event calendar.
    std::vector<RefPtr<CalendarEvent>> events(
        Date start, Date end, const std::vector<RefPtr<EventCalendar>>& calendars = {});
    std::vector<RefPtr<CalendarReminder>> reminders(const ReminderQuery&);

    // New items with fresh identifiers, in no calendar yet (saving puts them into the default one).
    // A new event starts now, for an hour, in the current time zone.
    RefPtr<CalendarEvent> newEvent();
    RefPtr<CalendarReminder> newReminder();
    // Writes the item; an occurrence of a repeating event is changed apart from its series.
    bool save(CalendarItem&, String* error = nullptr);
    // Removes the item; for an occurrence of a repeating event, that occurrence alone.
    bool remove(CalendarItem&, String* error = nullptr);

    ~EventStore();

private:
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);
    EventStore(const String& folder, bool watch);

    struct StoredFile;
    struct StoredCalendar;
    // Reads what changed in the folder since the last call.
    void refresh();
    // A calendar folder read again: its slot (none when the folder went), its files, then its items'
    // identifiers.
    StoredCalendar* calendarToRead(const String& identifier);
    void loadCalendars(const std::vector<StoredCalendar*>&, const CalendarModule*) const;
    void loadCalendar(StoredCalendar&, const CalendarModule*, std::mutex& moduleLock) const;
    void indexCalendar(StoredCalendar&);
    void unindex(const StoredCalendar&);
    // Gives the item a document of its own to change, copied or parsed from the stored file's.
    static bool ownDocument(CalendarItemSource&, String* error);
    static CalendarDocument* documentOf(const StoredFile&);
    static const CalendarReminder& fieldsOf(const StoredFile&);
    StoredCalendar* storedCalendar(const String& identifier);
    RefPtr<EventCalendar> copyOf(const StoredCalendar&) const;
    RefPtr<CalendarItem> makeItem(const StoredCalendar&, const String& fileName, const StoredFile&) const;
    RefPtr<EventCalendar> defaultCalendarLocked(CalendarEntityType);
    bool writeCalendar(EventCalendar&, String* error);
    void addOccurrences(const StoredCalendar&, const String& fileName, const StoredFile&, Date start, Date end,
        std::vector<RefPtr<CalendarEvent>>&) const;

    String m_folder;
    StoreFolderWatch m_watch;
    std::mutex m_mutex;
    std::map<String, std::unique_ptr<StoredCalendar>> m_calendars;
    // Item identifier to calendar identifier and file name.
    std::unordered_map<String, std::pair<String, String>> m_index;
};

} // namespace Orvex
