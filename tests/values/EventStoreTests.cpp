/*
 * Checks an event store that keeps a calendar as a folder and an item as an iCalendar file inside
 * it, working on temporary directories. Data goes both ways: items saved through the store are
 * read back by a separate script and by a second store, and files written by hand are read,
 * changed and saved through the store. StoreFolder supplies the directory and a store, while
 * ZoneScope pins the process's time zone, so it has to be in place before dates are converted.
 * Later tests compare a quick reader of reminder files with the full module, and look at change
 * notices and at changes made behind a store's back.
 */
#include "calendar/CalendarModule.h"
#include "calendar/CalendarQuickReader.h"
#include "calendar/EventStore.h"
#include "fs/FileSystem.h"
#include "notify/NotificationCenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "values/StoreTestSupport.h"
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Orvex;
using OrvexTest::utc;

namespace {

namespace fs = std::filesystem;

// Runs a test in a fixed zone, so that floating times and days convert alike everywhere.
class ZoneScope {
public:
    // The C library keeps its own copy of the zone, so changing TZ is not enough: tzset has to run
    // afterwards for local time conversions to follow.
    explicit ZoneScope(const char* zone)
        : m_zone(std::in_place, "TZ", zone)
    {
        ::tzset();
    }
    ~ZoneScope()
    {
        // The variable must be restored before tzset runs. Left to the member's own destructor,
        // that would happen after this body, and the C library would go on using the test's zone.
        m_zone.reset();
        ::tzset();
    }

private:
    // Optional so that the destructor can end the override early, ahead of its tzset call.
    std::optional<OrvexTest::ScopedEnvironment> m_zone;
};

// The members depend on their order: the folder name comes from the directory and the store from
// the folder name. Destruction runs the other way, so the fixture lets go of its store before the
// temporary directory goes.
struct StoreFolder {
    OrvexTest::TemporaryDirectory directory;
    String folder { String((directory.path() / "Calendars").string()) };
    // The tests about watching create a second store on the same folder without the second
    // argument; this one serves the others and prepares their data.
    RefPtr<EventStore> store { EventStore::create(folder, false) };

    fs::path path() const { return fs::path(folder.utf8()); }
    // Builds calendar identifier, then item identifier plus ".ics". This fits items the store
    // itself created; a file written by hand may be named otherwise, as dentist.ics is, whose UID
    // differs. The item must already have a calendar, since it is dereferenced here.
    fs::path itemFile(const CalendarItem& item) const
    {
        return path() / item.calendar()->calendarIdentifier().utf8() / (item.calendarItemIdentifier().utf8() + ".ics");
    }
    RefPtr<EventCalendar> makeCalendar(CalendarEntityType type, const char* title)
    {
        auto calendar = store->newCalendar(type);
        calendar->setTitle(title);
        // The green part of 0.5 lies halfway between two byte values (127.5) and is expected to
        // round up to 128, which is the 80 in "#FF8000" checked later.
        calendar->setColor(Color::create(1, 0.5, 0));
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // function has to return the calendar.
        EXPECT_TRUE(store->saveCalendar(*calendar));
        return calendar;
    }
    // Puts a file into a calendar folder without telling the store, as another program would, and
    // makes the folder when it is missing. A failing ASSERT leaves this helper but not the calling
    // test, which carries on.
    void writeFile(const char* calendar, const char* name, const std::string& text)
    {
        fs::create_directories(path() / calendar);
        ASSERT_TRUE(FileSystem::writeAtomically(String((path() / calendar / name).string()), text));
    }
};

// A file that cannot be read gives an empty string, so a caller searching the text sees a failed
// search rather than a crash.
std::string readText(const fs::path& path)
{
    auto data = FileSystem::readFile(String(path.string()));
    return data ? std::string(data->asStringView()) : std::string();
}

// Compares whole lines, so "priority\t1" is not satisfied by "priority\t10".
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Joins the fields for failure messages, so that a missing line is shown beside what was really
// read.
std::string describe(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// An empty calendar list asks for reminders of all calendars, and leaving out the dates puts no
// limit on the due date. The completion tests below rely on both.
ReminderQuery query(std::vector<RefPtr<EventCalendar>> calendars, ReminderQuery::Completion completion,
    std::optional<Date> start = std::nullopt, std::optional<Date> end = std::nullopt)
{
    ReminderQuery query;
    query.calendars = std::move(calendars);
    query.completion = completion;
    query.start = start;
    query.end = end;
    return query;
}

// Keeps the order of the events, so comparing the result with a list also checks that the store
// returns occurrences sorted by start.
std::vector<double> startsOf(const std::vector<RefPtr<CalendarEvent>>& events)
{
    std::vector<double> starts;
    for (const auto& event : events)
        starts.push_back(event->startDate().timeIntervalSince1970());
    return starts;
}

} // namespace

TEST(EventStore, WritesEventsAndRemindersThatAnIndependentReaderReadsAlike)
{
    // New York differs both from UTC and from the items' Berlin zone, so a conversion through the
    // wrong zone gives a wrong hour. On the dates used here it is five hours behind UTC.
    ZoneScope zone("America/New_York");
    StoreFolder fixture;
    auto work = fixture.makeCalendar(CalendarEntityType::Event, "Work");
    auto errands = fixture.makeCalendar(CalendarEntityType::Reminder, "Errands");

    auto meeting = fixture.store->newEvent();
    meeting->setCalendar(work);
    // Commas and semicolons are escaped in iCalendar text, as are the line breaks in the notes
    // below. The expected fields hold the plain title again, which shows that escaping is undone
    // on reading.
    meeting->setTitle("Team meeting, room 4; bring notes");
    meeting->setLocation("Room 4");
    meeting->setNotes("Agenda:\n1. Budget\n2. Hiring");
    meeting->setURL("https://example.com/meet?id=4");
    // The event's zone is separate from its moments: the start and end below are given in UTC, and
    // the zone only has to be kept along with them.
    meeting->setTimeZone("Europe/Berlin");
    meeting->setStartDate(utc(2024, 3, 5, 8, 30));
    meeting->setEndDate(utc(2024, 3, 5, 9, 45));
    // An alarm has either a moment of its own or an offset in seconds from the item. Here it is
    // the offset: -900 is 15 minutes before the start.
    meeting->addAlarm({ std::nullopt, -900 });
    String error;
    ASSERT_TRUE(fixture.store->save(*meeting, &error)) << error.utf8();

    auto holiday = fixture.store->newEvent();
    holiday->setCalendar(work);
    holiday->setTitle("Holiday");
    holiday->setAllDay(true);
    // 05:00 UTC is midnight in New York. Start and end are the same moment, which for an all-day
    // event means one whole day.
    holiday->setStartDate(utc(2024, 3, 8, 5));
    holiday->setEndDate(utc(2024, 3, 8, 5));
    ASSERT_TRUE(fixture.store->save(*holiday));

    auto call = fixture.store->newReminder();
    call->setCalendar(errands);
    call->setTitle("Call the bank");
    // 17:00 in Berlin is 16:00 UTC in March before summer time, the value expected both in the
    // file and as the due date read back.
    call->setDueDateComponents(ItemDateComponents::withTime(2024, 3, 5, 17, 0, 0, "Europe/Berlin"));
    call->setPriority(1);
    call->setLocation("Office");
    call->setURL("https://bank.example");
    call->setNotes("Account 123");
    // This alarm has a fixed moment, so its offset of 0 plays no part and the file is expected to
    // name the time itself.
    call->addAlarm({ utc(2024, 3, 5, 15, 30), 0 });
    ASSERT_TRUE(fixture.store->save(*call));

    auto groceries = fixture.store->newReminder();
    groceries->setCalendar(errands);
    groceries->setTitle("Groceries");
    // A due day without a time has to be written as a date. Written as a moment, it could fall on
    // another day in another zone.
    groceries->setDueDateComponents(ItemDateComponents::dateOnly(2024, 3, 6));
    groceries->setPriority(5);
    groceries->setCompleted(true);
    ASSERT_TRUE(fixture.store->save(*groceries));

    // The script shares no code with the store, so a mistake made alike in the store's writing and
    // reading still shows.
    auto meetingFields = StoreTest::readIndependently("ical_fields.py", fixture.itemFile(*meeting).string());
    // Fields come as a name, a tab and a value. The notes' line breaks are expected as a backslash
    // and an n, which keeps one field on one line.
    for (const char* line : { "component\tVEVENT", "summary\tTeam meeting, room 4; bring notes", "location\tRoom 4",
             "description\tAgenda:\\n1. Budget\\n2. Hiring", "url\thttps://example.com/meet?id=4",
             "dtstart\tutc 2024-03-05T08:30:00", "dtend\tutc 2024-03-05T09:45:00", "tzid\tEurope/Berlin",
             "alarm\toffset -900" })
        EXPECT_TRUE(contains(meetingFields, line)) << line << "\n" << describe(meetingFields);
    // The UID in the file is the item's identifier, which is what lets another store find the item
    // by it.
    EXPECT_TRUE(contains(meetingFields, "uid\t" + meeting->calendarItemIdentifier().utf8()));

    auto holidayFields = StoreTest::readIndependently("ical_fields.py", fixture.itemFile(*holiday).string());
    // The end day in iCalendar is exclusive, so an event lasting all of 8 March is written as
    // ending on 9 March.
    for (const char* line : { "dtstart\tdate 2024-03-08", "dtend\tdate 2024-03-09" })
        EXPECT_TRUE(contains(holidayFields, line)) << line << "\n" << describe(holidayFields);

    auto callFields = StoreTest::readIndependently("ical_fields.py", fixture.itemFile(*call).string());
    for (const char* line : { "component\tVTODO", "summary\tCall the bank", "due\tutc 2024-03-05T16:00:00",
             "tzid\tEurope/Berlin", "priority\t1", "status\tNEEDS-ACTION", "location\tOffice",
             "url\thttps://bank.example", "description\tAccount 123", "alarm\tutc 2024-03-05T15:30:00" })
        EXPECT_TRUE(contains(callFields, line)) << line << "\n" << describe(callFields);

    auto groceriesFields = StoreTest::readIndependently("ical_fields.py", fixture.itemFile(*groceries).string());
    for (const char* line : { "due\tdate 2024-03-06", "priority\t5", "status\tCOMPLETED" })
        EXPECT_TRUE(contains(groceriesFields, line)) << line << "\n" << describe(groceriesFields);
    // The time of completion comes from the clock when the reminder is marked done, so the check
    // stops at the field's name and form.
    EXPECT_TRUE(std::any_of(
        groceriesFields.begin(), groceriesFields.end(), [](auto& l) { return l.starts_with("completed\tutc "); }));

    // The calendars describe themselves as sync tools expect.
    auto workFolder = fixture.path() / work->calendarIdentifier().utf8();
    EXPECT_EQ(OrvexTest::readFile(workFolder / "displayname"), "Work\n");
    EXPECT_EQ(OrvexTest::readFile(workFolder / "color"), "#FF8000\n");

    // Another store (another process) reads the same items back.
    auto reader = EventStore::create(fixture.folder, false);
    auto readMeeting = reader->calendarItem(meeting->calendarItemIdentifier());
    ASSERT_TRUE(readMeeting);
    // The kind is checked first because the static cast below checks nothing itself.
    ASSERT_TRUE(readMeeting->isKindOf(CalendarEvent::staticClass()));
    auto* event = static_cast<CalendarEvent*>(readMeeting.get());
    EXPECT_EQ(event->title(), meeting->title());
    EXPECT_EQ(event->notes(), meeting->notes());
    EXPECT_EQ(event->timeZone(), "Europe/Berlin");
    EXPECT_EQ(event->startDate(), utc(2024, 3, 5, 8, 30));
    EXPECT_EQ(event->endDate(), utc(2024, 3, 5, 9, 45));
    EXPECT_FALSE(event->isAllDay());
    EXPECT_EQ(event->alarms(), meeting->alarms());
    // The same properties are also read by key, through Value, where the class goes by the name
    // EKEvent instead of its C++ name.
    EXPECT_EQ(Value(readMeeting).valueForKeyPath("calendar.title"), Value("Work"));
    EXPECT_EQ(Value(readMeeting).valueForKey("startDate"), Value(utc(2024, 3, 5, 8, 30)));
    EXPECT_EQ(Value(readMeeting).className(), "EKEvent");
    EXPECT_EQ(Value(readMeeting).valueForKeyPath("URL.absoluteString"), Value("https://example.com/meet?id=4"));

    auto readHolidayItem = reader->calendarItem(holiday->calendarItemIdentifier());
    ASSERT_TRUE(readHolidayItem);
    auto* readHoliday = static_cast<CalendarEvent*>(readHolidayItem.get());
    EXPECT_TRUE(readHoliday->isAllDay());
    EXPECT_EQ(readHoliday->startDate(), utc(2024, 3, 8, 5));
    // Read back, the exclusive end becomes the last second of the day: midnight of 9 March in New
    // York (05:00 UTC) less one second, so the event does not reach into the next day.
    EXPECT_EQ(readHoliday->endDate(), utc(2024, 3, 9, 5).addingTimeInterval(-1));

    auto readCall = reader->calendarItem(call->calendarItemIdentifier());
    ASSERT_TRUE(readCall && readCall->isKindOf(CalendarReminder::staticClass()));
    auto* reminder = static_cast<CalendarReminder*>(readCall.get());
    EXPECT_EQ(reminder->dueDateComponents(), call->dueDateComponents());
    EXPECT_EQ(reminder->timeZone(), "Europe/Berlin");
    EXPECT_EQ(reminder->priority(), 1);
    EXPECT_FALSE(reminder->isCompleted());
    EXPECT_EQ(Value(readCall).valueForKey("dueDate"), Value(utc(2024, 3, 5, 16)));
    // The reminder was given a due date but no start, and the missing start must come out as nil
    // rather than as a copy of the due date.
    EXPECT_TRUE(Value(readCall).valueForKey("startDate").isNil());
    EXPECT_EQ(Value(readCall).className(), "EKReminder");
    EXPECT_EQ(reminder->alarms(), call->alarms());

    auto readGroceriesItem = reader->calendarItem(groceries->calendarItemIdentifier());
    ASSERT_TRUE(readGroceriesItem);
    auto* readGroceries = static_cast<CalendarReminder*>(readGroceriesItem.get());
    EXPECT_TRUE(readGroceries->isCompleted());
    EXPECT_TRUE(readGroceries->isAllDay());
    // A due day becomes a moment at midnight of the current zone, here 05:00 UTC. It stays marked
    // as all-day, so the hour is not taken for a chosen time.
    EXPECT_EQ(readGroceries->dueDate(), Value(utc(2024, 3, 6, 5)));
}

TEST(EventStore, KeepsWhatOtherProgramsWroteWhenRewritingAFile)
{
    ZoneScope zone("Europe/Berlin");
    StoreFolder fixture;
    fixture.writeFile("personal", "displayname", "Personal\n");
    // This file has what the store would not have written itself: a duration in place of an end,
    // its own zone definition, a category, a private property and an alarm that plays a sound. Its
    // name also differs from its UID, so the store must remember which file an item came from.
    fixture.writeFile("personal", "dentist.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//App//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:dentist-2024@other.example\r\nDTSTAMP:20240101T000000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20240612T140000\r\nDURATION:PT45M\r\nSUMMARY:Dentist\r\n"
        "CATEGORIES:Health\r\nX-OTHER-APP:keep me\r\n"
        "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // A reminder without a UID, in a folder that says nothing about its kind.
    fixture.writeFile("todo", "a.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nSUMMARY:No identifier\r\nDUE;VALUE=DATE:20240701\r\n"
        "END:VTODO\r\nEND:VCALENDAR\r\n");

    // Neither folder says what it holds, so the kind has to come from the contents: the one with a
    // VEVENT counts as an event calendar, the one with a VTODO as a reminder list.
    auto events = fixture.store->calendars(CalendarEntityType::Event);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->title(), "Personal");
    auto reminders = fixture.store->calendars(CalendarEntityType::Reminder);
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0]->title(), "todo");

    auto item = fixture.store->calendarItem("dentist-2024@other.example");
    ASSERT_TRUE(item);
    auto* dentist = static_cast<CalendarEvent*>(item.get());
    // 14:00 in Berlin is 12:00 UTC in June, and the 45 minutes of DURATION give the end at 12:45.
    EXPECT_EQ(dentist->startDate(), utc(2024, 6, 12, 12));
    EXPECT_EQ(dentist->endDate(), utc(2024, 6, 12, 12, 45));
    EXPECT_EQ(dentist->timeZone(), "Europe/Berlin");
    ASSERT_EQ(dentist->alarms().size(), 1u);
    EXPECT_EQ(dentist->alarms()[0].relativeOffset, -3600);

    // Just the title changes. Start, duration and alarm must come through the save as they were.
    dentist->setTitle("Dentist (check-up)");
    ASSERT_TRUE(fixture.store->save(*dentist));
    auto fields
        = StoreTest::readIndependently("ical_fields.py", (fixture.path() / "personal" / "dentist.ics").string());
    for (const char* line : { "summary\tDentist (check-up)", "x-other-app\tkeep me", "dtstart\tutc 2024-06-12T12:00:00",
             "alarm\toffset -3600" })
        EXPECT_TRUE(contains(fields, line)) << line << "\n" << describe(fields);
    std::string text = OrvexTest::readFile(fixture.path() / "personal" / "dentist.ics");
    EXPECT_NE(text.find("CATEGORIES:Health"), std::string::npos);
    // An event read with a duration keeps it. Turning it into an end time would give the same
    // moments but rewrite a part nobody changed.
    EXPECT_NE(text.find("DURATION:PT45M"), std::string::npos);

    // A zone of the file's own naming: moved by an hour, the event keeps its zone and its moments.
    fixture.writeFile("personal", "review.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
        "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:review\r\nDTSTAMP:20240101T000000Z\r\n"
        "DTSTART;TZID=W. Europe Standard Time:20240115T100000\r\nDTEND;TZID=W. Europe Standard Time:20240115T110000\r\n"
        "SUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    auto reviewItem = fixture.store->calendarItem("review");
    ASSERT_TRUE(reviewItem);
    auto* review = static_cast<CalendarEvent*>(reviewItem.get());
    // The zone's name is no entry of the usual zone database, so the offset has to come from
    // another source such as the VTIMEZONE in the file. In January that is +01:00, which makes
    // 10:00 local 09:00 UTC.
    EXPECT_EQ(review->startDate(), utc(2024, 1, 15, 9));
    EXPECT_EQ(review->timeZone(), "W. Europe Standard Time");
    // The same UTC hour in July falls under +02:00, so the local time written must be 11:00.
    // Keeping the January offset would write 10:00 and shift the event by an hour.
    review->setStartDate(utc(2024, 7, 15, 9));
    review->setEndDate(utc(2024, 7, 15, 10));
    ASSERT_TRUE(fixture.store->save(*review));
    // A new store has nothing in memory, so what it returns was really written to the file.
    auto movedItem = EventStore::create(fixture.folder, false)->calendarItem("review");
    auto* moved = static_cast<CalendarEvent*>(movedItem.get());
    EXPECT_EQ(moved->startDate(), utc(2024, 7, 15, 9));
    EXPECT_EQ(moved->endDate(), utc(2024, 7, 15, 10));
    EXPECT_EQ(moved->timeZone(), "W. Europe Standard Time");
    std::string reviewText = OrvexTest::readFile(fixture.path() / "personal" / "review.ics");
    EXPECT_NE(reviewText.find("DTSTART;TZID=W. Europe Standard Time:20240715T110000"), std::string::npos) << reviewText;

    auto open = fixture.store->reminders(query({}, ReminderQuery::Completion::Incomplete));
    ASSERT_EQ(open.size(), 1u);
    String identifier = open[0]->calendarItemIdentifier();
    EXPECT_EQ(identifier.length(), 36u);
    // A different store must find the reminder by the same identifier, so that identifier has to
    // outlive the store that first gave it out.
    auto again = EventStore::create(fixture.folder, false)->calendarItem(identifier);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title(), "No identifier");
}

TEST(EventStore, ExpandsRepeatingEventsInARange)
{
    // With the process in UTC, the Berlin times below come out right only if the series' own zone
    // is used.
    ZoneScope zone("UTC");
    StoreFolder fixture;
    // Weekly on Mondays at 9:00 Berlin time, five times, across the change to summer time; the third
    // is cancelled and the fourth moved an hour later.
    fixture.writeFile("work", "weekly.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20240101T000000Z\r\n"
        "DTSTART;TZID=Europe/Berlin:20240318T090000\r\nDTEND;TZID=Europe/Berlin:20240318T093000\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=5\r\nEXDATE;TZID=Europe/Berlin:20240401T090000\r\nSUMMARY:Stand-up\r\n"
        "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20240101T000000Z\r\n"
        "RECURRENCE-ID;TZID=Europe/Berlin:20240408T090000\r\nDTSTART;TZID=Europe/Berlin:20240408T100000\r\n"
        "DTEND;TZID=Europe/Berlin:20240408T103000\r\nSUMMARY:Stand-up (moved)\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n");
    // The entitytype file states the kind of the calendar outright, so it need not be worked out
    // from the items.
    fixture.writeFile("work", "entitytype", "events\n");

    auto events = fixture.store->events(utc(2024, 3, 1), utc(2024, 5, 1));
    // 9:00 in Berlin is 08:00 UTC on 18 and 25 March and 07:00 UTC once summer time starts on 31
    // March. The 8 April meeting, moved to 10:00, is therefore at 08:00 UTC again. COUNT=5
    // includes the cancelled 1 April, which leaves four.
    std::vector<double> expected { utc(2024, 3, 18, 8).timeIntervalSince1970(),
        utc(2024, 3, 25, 8).timeIntervalSince1970(), utc(2024, 4, 8, 8).timeIntervalSince1970(),
        utc(2024, 4, 15, 7).timeIntervalSince1970() };
    std::vector<double> starts = startsOf(events);
    EXPECT_EQ(starts, expected);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2]->title(), "Stand-up (moved)");
    // A moved occurrence is still known by its original place in the series, 9:00 Berlin or 07:00
    // UTC, and not by its new start. That is how it replaces the regular occurrence instead of
    // joining it.
    EXPECT_EQ(events[2]->occurrenceDate(), utc(2024, 4, 8, 7));
    EXPECT_EQ(events[1]->endDate(), utc(2024, 3, 25, 8, 30));
    EXPECT_TRUE(events[1]->hasRecurrenceRules());

    // A narrower range, and a range between occurrences.
    EXPECT_EQ(fixture.store->events(utc(2024, 3, 25, 8, 15), utc(2024, 3, 25, 9)).size(), 1u);
    EXPECT_TRUE(fixture.store->events(utc(2024, 3, 26), utc(2024, 4, 1)).empty());

    // Changing one occurrence changes it alone; removing one removes it alone.
    events[1]->setTitle("Stand-up (long)");
    // Title and end change while the start stays, so the occurrence keeps its place in the list
    // and can be checked at the same index afterwards.
    events[1]->setEndDate(utc(2024, 3, 25, 9));
    ASSERT_TRUE(fixture.store->save(*events[1]));
    auto changed = fixture.store->events(utc(2024, 3, 1), utc(2024, 5, 1));
    ASSERT_EQ(changed.size(), 4u);
    // The neighbours keep the series' title, which shows that the save did not touch the series as
    // a whole.
    EXPECT_EQ(changed[0]->title(), "Stand-up");
    EXPECT_EQ(changed[1]->title(), "Stand-up (long)");
    EXPECT_EQ(changed[1]->endDate(), utc(2024, 3, 25, 9));
    EXPECT_EQ(changed[3]->title(), "Stand-up");
    // This occurrence now has its own version in the series. Removing it must also keep the
    // regular one from coming back in its place, so 25 March has to be missing altogether.
    ASSERT_TRUE(fixture.store->remove(*changed[1]));
    EXPECT_EQ(startsOf(fixture.store->events(utc(2024, 3, 1), utc(2024, 5, 1))),
        (std::vector<double> { expected[0], expected[2], expected[3] }));
    auto fields = StoreTest::readIndependently("ical_fields.py", (fixture.path() / "work" / "weekly.ics").string());
    // The rule stays as it was: lowering the count to make room for the removal would drop the
    // last occurrence, 15 April, instead.
    EXPECT_TRUE(contains(fields, "rrule\tFREQ=WEEKLY;COUNT=5")) << describe(fields);
}

TEST(EventStore, AnswersRemindersByCompletionAndDueDate)
{
    ZoneScope zone("UTC");
    StoreFolder fixture;
    auto list = fixture.makeCalendar(CalendarEntityType::Reminder, "List");
    auto other = fixture.makeCalendar(CalendarEntityType::Reminder, "Other");
    struct Case {
        const char* title;
        RefPtr<EventCalendar> calendar;
        std::optional<ItemDateComponents> due;
        bool completed;
    };
    // The entries differ in due date, completion and list. "due tomorrow" falls exactly on the end
    // of the range asked for below, and "done" lies inside that range but is completed.
    std::vector<Case> cases {
        { "due today", list, ItemDateComponents::withTime(2024, 5, 2, 10, 0, 0, "UTC"), false },
        { "due tomorrow", list, ItemDateComponents::dateOnly(2024, 5, 3), false },
        { "no due date", list, std::nullopt, false },
        { "done", list, ItemDateComponents::withTime(2024, 5, 2, 9, 0, 0, "UTC"), true },
        { "elsewhere", other, ItemDateComponents::withTime(2024, 5, 2, 11, 0, 0, "UTC"), false },
    };
    for (const auto& entry : cases) {
        auto reminder = fixture.store->newReminder();
        reminder->setCalendar(entry.calendar);
        reminder->setTitle(entry.title);
        reminder->setDueDateComponents(entry.due);
        reminder->setCompleted(entry.completed);
        ASSERT_TRUE(fixture.store->save(*reminder));
    }
    auto titles = [&](const ReminderQuery& query) {
        std::vector<std::string> result;
        for (const auto& reminder : fixture.store->reminders(query))
            result.push_back(reminder->title().utf8());
        // Sorted because the order in which the store returns reminders is not under test here.
        std::sort(result.begin(), result.end());
        return result;
    };
    using Completion = ReminderQuery::Completion;
    using Titles = std::vector<std::string>;
    EXPECT_EQ(titles(query({}, Completion::Incomplete)),
        (Titles { "due today", "due tomorrow", "elsewhere", "no due date" }));
    EXPECT_EQ(titles(query({ list }, Completion::Incomplete)), (Titles { "due today", "due tomorrow", "no due date" }));
    // The end of the range is exclusive: "due tomorrow" is due at 00:00 on 3 May, the very end,
    // and is left out. A reminder without a due date is in no range.
    EXPECT_EQ(titles(query({}, Completion::Incomplete, utc(2024, 5, 2), utc(2024, 5, 3))),
        (Titles { "due today", "elsewhere" }));
    EXPECT_EQ(titles(query({}, Completion::Completed)), (Titles { "done" }));
    // The four open reminders and the completed one together.
    EXPECT_EQ(titles(query({}, Completion::Any)).size(), 5u);

    // An event cannot go into a reminder list.
    auto event = fixture.store->newEvent();
    event->setCalendar(list);
    String error;
    // The refusal comes back as false with a message naming the calendar by its title, and nothing
    // is thrown.
    EXPECT_FALSE(fixture.store->save(*event, &error));
    EXPECT_EQ(error, "The calendar \"List\" holds reminders");
    // Without a calendar, an item goes to the default one of its kind, made when missing.
    auto loose = fixture.store->newEvent();
    ASSERT_TRUE(fixture.store->save(*loose));
    // The two calendars that exist hold reminders, so one for events has to be made. Saving also
    // sets it on the item, which then no longer counts as new.
    EXPECT_EQ(loose->calendar()->title(), "Calendar");
    EXPECT_FALSE(loose->isNew());
    // Moving a reminder to another list moves its file.
    auto moved = fixture.store->reminders(query({ list }, Completion::Completed));
    ASSERT_EQ(moved.size(), 1u);
    // Setting the calendar alone moves nothing yet; the save does. The two queries after it go
    // together: a file left behind in the old folder would still be found by the second.
    moved[0]->setCalendar(other);
    ASSERT_TRUE(fixture.store->save(*moved[0]));
    EXPECT_EQ(titles(query({ other }, Completion::Completed)), (Titles { "done" }));
    EXPECT_TRUE(titles(query({ list }, Completion::Completed)).empty());
}

// Of a folder's entries, the first reading takes the visible regular files named "*.ics" (whatever the
// extension's case, through symbolic links too) and passes over everything else, a pipe without
// waiting on it, also behind a link; a later reading sees a changed file behind a link.
TEST(EventStore, ReadsTheCalendarFilesOfAFolderAndNothingElseNamedLikeThem)
{
    StoreFolder fixture;
    // Identifier and title are shown together in the results, so a reading that mixed up two files
    // would be noticed.
    auto reminder = [](const char* uid, const char* title) {
        return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:") + uid
            + "\r\nSUMMARY:" + title + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    };
    fixture.writeFile("list", "A.ics", reminder("A", "plain"));
    fixture.writeFile("list", "B.ICS", reminder("B", "upper case"));
    fixture.writeFile("list", ".H.ics", reminder("H", "hidden"));
    fixture.writeFile("list", "T.txt", reminder("T", "other extension"));
    // "elsewhere" is a calendar folder too, but c.txt is passed over there for its extension. The
    // reminder is therefore expected once, through the link named C.ics.
    fixture.writeFile("elsewhere", "c.txt", reminder("C", "linked"));
    fs::path list = fixture.path() / "list";
    fs::create_symlink(fixture.path() / "elsewhere" / "c.txt", list / "C.ics");
    // The link's target does not exist. Such an entry must be skipped without spoiling the reading
    // of the rest of the folder.
    fs::create_symlink(fixture.path() / "elsewhere" / "missing.txt", list / "broken.ics");
    fs::create_directories(list / "folder.ics");
    // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody
    // does here, so a reader that tried would hang. The mode gives the owner access, so
    // permissions are not what keeps it out.
    ASSERT_EQ(::mkfifo((list / "pipe.ics").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((fixture.path() / "elsewhere" / "pipe").c_str(), 0600), 0);
    fs::create_symlink(fixture.path() / "elsewhere" / "pipe", list / "linked pipe.ics");

    auto titles = [&] {
        std::vector<std::string> result;
        for (const auto& read : fixture.store->reminders(query({}, ReminderQuery::Completion::Any)))
            result.push_back(read->calendarItemIdentifier().utf8() + " " + read->title().utf8());
        std::sort(result.begin(), result.end());
        return result;
    };
    using Titles = std::vector<std::string>;
    EXPECT_EQ(titles(), (Titles { "A plain", "B upper case", "C linked" }));

    // The stream is a temporary and is closed at the end of this statement, before the next
    // reading. Just the target is rewritten and the link stays as it was, so looking at the link's
    // own size or time would miss the change.
    std::ofstream(fixture.path() / "elsewhere" / "c.txt", std::ios::trunc) << reminder("C", "linked, changed");
    EXPECT_EQ(titles(), (Titles { "A plain", "B upper case", "C linked, changed" }));
}

TEST(EventStore, PostsAChangeNotificationWhenACalendarFolderChanges)
{
    StoreFolder fixture;
    // The store under observation. The calendar is made through the fixture's store, and the
    // reminder saved below goes through this one.
    auto store = EventStore::create(fixture.folder);
    auto calendar = fixture.makeCalendar(CalendarEntityType::Reminder, "Watched");
    // Guards the count, since the observer may be called on a thread other than the one that
    // waits.
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        EventStore::changedNotification, [&](const Notification& notification) {
            // The notification centre is shared by the whole process, so notices about other
            // folders are passed over.
            if (notification.userInfo()->get("folder") != Value(fixture.folder))
                return;
            std::lock_guard lock(mutex);
            ++count;
            changed.notify_all();
        });
    auto reminder = store->newReminder();
    reminder->setCalendar(calendar);
    reminder->setTitle("Watch me");
    ASSERT_TRUE(store->save(*reminder));
    // Locked only after the save, so an observer called during the save can take the mutex. A
    // notice that came before the wait is not lost, as the count is looked at first.
    std::unique_lock lock(mutex);
    // The wait releases the mutex while it sleeps, which lets the observer in. One save may cause
    // several notices, so one or more will do.
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return count >= 1; }));
}

// Plain reminder files are read without the module's parser; what is read must be what the module
// reads, and anything unusual is left to the module.
TEST(EventStore, PlainReminderFilesReadAsTheModuleReadsThem)
{
    // Some of the files give due dates as days or as times without a zone, which become moments
    // through the current zone; both ways of reading must meet the same one.
    ZoneScope zone("Europe/Berlin");
    const CalendarModule* module = loadModule<CalendarModule>();
    ASSERT_TRUE(module);
    // The body is put straight before END:VTODO, so it has to end with its own line break.
    auto wrap = [](const std::string& body) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:R-1\r\nDTSTAMP:20260101T000000Z\r\n" + body
            + "END:VTODO\r\nEND:VCALENDAR\r\n";
    };
    // The flag says whether the quick reader should accept the text. Accepted ones include folded
    // lines, escapes, a second SUMMARY, a priority of 10, beyond the 0 to 9 of the standard, and a
    // completion time that contradicts the status. For these the module's answer is the measure,
    // whatever it is.
    struct Case {
        std::string text;
        bool quick;
    } cases[] = {
        { wrap("SUMMARY:Buy milk\r\n"), true },
        { wrap("SUMMARY:a\\, b\\; c\\\\d\\ne\\Nf\r\nDESCRIPTION:long\r\n  folded\r\n\ttext\r\nLOCATION:Kai 12\r\nURL:https://example.org/a,b\r\n"), true },
        { wrap("DUE;VALUE=DATE:20261218\r\nDTSTART;VALUE=DATE:20261201\r\nPRIORITY:5\r\n"), true },
        { wrap("DUE:20261218T093000Z\r\nCREATED:20251201T101010Z\r\nLAST-MODIFIED:20251202T111111Z\r\nX-OTHER;P=1:kept\r\n"), true },
        { wrap("DUE:20261218T093000\r\nPRIORITY:10\r\nSTATUS:NEEDS-ACTION\r\n"), true },
        { wrap("STATUS:COMPLETED\r\nPERCENT-COMPLETE:100\r\n"), true },
        { wrap("COMPLETED:20261218T093000Z\r\nSTATUS:NEEDS-ACTION\r\nSEQUENCE:3\r\n"), true },
        { wrap("SUMMARY:\xC3\xBC\xE2\x9C\x93 two\r\nSUMMARY:second\r\n"), true },
        // Left to the module.
        { wrap("DUE;TZID=America/New_York:20261218T093000\r\n"), false },
        { wrap("SUMMARY;LANGUAGE=de:Milch\r\n"), false },
        { wrap("SUMMARY:odd \\t escape\r\n"), false },
        { wrap("RRULE:FREQ=DAILY\r\nDUE;VALUE=DATE:20261218\r\n"), false },
        { wrap("CATEGORIES:home\r\n"), false },
        { wrap("BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"), false },
        { "BEGIN:VTODO\r\nUID:R-1\r\nSUMMARY:bare\r\nEND:VTODO\r\n", false },
        { wrap("DUE:2026-12-18\r\n"), false },
    };
    for (const Case& c : cases) {
        RefPtr<CalendarReminder> quick = CalendarQuickReader::readReminder(c.text, *module);
        // Checked for refusals as well: a null result is how the quick reader hands a file over to
        // the module, and there is then nothing to compare.
        EXPECT_EQ(bool(quick), c.quick) << c.text;
        if (!quick)
            continue;
        CalendarItemSource source;
        // The long way round: parse the text, pick the master component out of the result, then
        // fill an empty reminder from it. The calendar has to be set in the source before the
        // master can be looked up in it.
        source.calendar.reset(module->parse(c.text));
        ASSERT_TRUE(source.calendar) << c.text;
        source.master = module->master(source.calendar.get());
        auto parsed = make<CalendarReminder>();
        module->readItem(*parsed, source);
        EXPECT_EQ(quick->calendarItemIdentifier(), parsed->calendarItemIdentifier()) << c.text;
        EXPECT_EQ(quick->title(), parsed->title()) << c.text;
        EXPECT_EQ(quick->notes(), parsed->notes()) << c.text;
        EXPECT_EQ(quick->location(), parsed->location()) << c.text;
        EXPECT_EQ(quick->url(), parsed->url()) << c.text;
        EXPECT_EQ(quick->timeZone(), parsed->timeZone()) << c.text;
        EXPECT_EQ(quick->creationDate(), parsed->creationDate()) << c.text;
        EXPECT_EQ(quick->lastModifiedDate(), parsed->lastModifiedDate()) << c.text;
        EXPECT_EQ(quick->isCompleted(), parsed->isCompleted()) << c.text;
        EXPECT_EQ(quick->completionDate(), parsed->completionDate()) << c.text;
        EXPECT_EQ(quick->priority(), parsed->priority()) << c.text;
        EXPECT_EQ(quick->dueDateComponents(), parsed->dueDateComponents()) << c.text;
        EXPECT_EQ(quick->startDateComponents(), parsed->startDateComponents()) << c.text;
        // The components were compared above; this compares the moments made from them, which also
        // depend on the zone.
        EXPECT_EQ(quick->dueDate(), parsed->dueDate()) << c.text;
        EXPECT_EQ(quick->startDate(), parsed->startDate()) << c.text;
        // A file with an alarm is left to the module, so a reminder that gets this far has none.
        EXPECT_TRUE(quick->alarms().empty() && parsed->alarms().empty()) << c.text;
        // Filling in the fields while reading must not count as editing them, or an untouched
        // reminder would look as if it needed saving.
        EXPECT_FALSE(quick->hasChanges());
    }

    // A reminder read that way is saved as the module would save it: the rest of its file kept.
    StoreFolder fixture;
    fixture.writeFile("list", "R-1.ics", wrap("SUMMARY:Buy milk\r\nX-OTHER:kept\r\n"));
    auto read = fixture.store->reminders(query({}, ReminderQuery::Completion::Any));
    ASSERT_EQ(read.size(), 1u);
    // X-OTHER has no field among those compared above, so the save must take it from the file, not
    // from the reminder in memory.
    read[0]->setTitle("Buy oat milk");
    ASSERT_TRUE(fixture.store->save(*read[0]));
    std::string written = readText(fixture.path() / "list" / "R-1.ics");
    EXPECT_NE(written.find("SUMMARY:Buy oat milk"), std::string::npos) << written;
    EXPECT_NE(written.find("X-OTHER:kept"), std::string::npos) << written;
}

// A day or a floating time is a moment of the zone in force when it is converted: converting the same
// components again under another zone, and back, gives each zone's moment.
TEST(EventStore, FloatingDatesFollowTheCurrentZoneFromOneConversionToTheNext)
{
    const CalendarModule* module = loadModule<CalendarModule>();
    ASSERT_TRUE(module);
    // Midnight of 18 December 2026 is 1797552000 in UTC. Berlin reaches it an hour earlier
    // (1797548400) and New York five hours later (1797570000). Berlin then comes a second time, so
    // a result kept from the zone before would be caught. In the last case the components name
    // UTC, and the Tokyo zone of the process has no say.
    struct Case {
        ItemDateComponents components;
        const char* zone;
        double unixTime;
    } cases[] = {
        { ItemDateComponents::dateOnly(2026, 12, 18), "Europe/Berlin", 1797548400 },
        { ItemDateComponents::dateOnly(2026, 12, 18), "America/New_York", 1797570000 },
        { ItemDateComponents::dateOnly(2026, 12, 18), "Europe/Berlin", 1797548400 },
        { ItemDateComponents::withTime(2026, 7, 1, 9, 30, 0, String()), "Europe/Berlin", 1782891000 },
        { ItemDateComponents::withTime(2026, 7, 1, 9, 30, 0, String()), "Asia/Tokyo", 1782865800 },
        { ItemDateComponents::withTime(2026, 7, 1, 9, 30, 0, "UTC"), "Asia/Tokyo", 1782898200 },
    };
    for (const Case& c : cases) {
        // Made anew for each case and ended with it, so the zone really changes between
        // conversions within one process while the module stays loaded.
        ZoneScope zone(c.zone);
        std::optional<Date> date = module->dateOfComponents(c.components);
        ASSERT_TRUE(date) << c.zone;
        EXPECT_EQ(date->timeIntervalSince1970(), c.unixTime) << c.zone << " " << c.components.year << "-" << c.components.month;
    }
}

// A watched store reads again only what changed, and sees another process's change at once: a new
// file, a file moved to another calendar (the same reminder, not a second one with its identifier)
// and a calendar folder removed.
TEST(EventStore, AWatchedStoreSeesChangesOfOtherProcessesAtOnce)
{
    ZoneScope zone("UTC");
    StoreFolder fixture;
    // Created before the calendar folders exist, so the store also has to notice folders that
    // appear later.
    auto store = EventStore::create(fixture.folder);
    // The text names no calendar, so moving or rewriting the file is what decides where the
    // reminder belongs.
    auto todo = [](const char* uid, const char* title) {
        return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:") + uid + "\r\nSUMMARY:" + title
            + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    };
    fixture.writeFile("home", "A.ics", todo("A", "First"));
    fixture.writeFile("work", "keep.ics", todo("K", "Kept"));
    // Shows the calendar, identifier and title together, so a reminder in the wrong folder, listed
    // twice or with an old title changes the result.
    auto titles = [&] {
        std::vector<std::string> result;
        for (const auto& reminder : store->reminders(query({}, ReminderQuery::Completion::Any)))
            result.push_back(reminder->calendar()->calendarIdentifier().utf8() + "/" + reminder->calendarItemIdentifier().utf8()
                + "=" + reminder->title().utf8());
        std::sort(result.begin(), result.end());
        return result;
    };
    using Titles = std::vector<std::string>;
    EXPECT_EQ(titles(), (Titles { "home/A=First", "work/K=Kept" }));

    // There is no wait between the write and the next query, so the store cannot rely on a notice
    // arriving some time later; the query itself must see the change.
    fixture.writeFile("home", "B.ics", todo("B", "Second"));
    EXPECT_EQ(titles(), (Titles { "home/A=First", "home/B=Second", "work/K=Kept" }));
    // The rename leaves the file's contents alone and changes two folders at once. Updating just
    // one of them would lose the reminder or list it twice.
    fs::rename(fixture.path() / "home" / "A.ics", fixture.path() / "work" / "A.ics");
    EXPECT_EQ(titles(), (Titles { "home/B=Second", "work/A=First", "work/K=Kept" }));
    EXPECT_NE(readText(fixture.path() / "work" / "A.ics").find("UID:A\r\n"), std::string::npos)
        << "the moved file keeps its identifier";
    // Same file name and same UID with a new title: the list of names in the folder is unchanged,
    // so comparing names alone would miss it.
    fixture.writeFile("home", "B.ics", todo("B", "Changed"));
    EXPECT_EQ(titles(), (Titles { "home/B=Changed", "work/A=First", "work/K=Kept" }));
    fs::remove_all(fixture.path() / "home");
    EXPECT_EQ(titles(), (Titles { "work/A=First", "work/K=Kept" }));
    // Lookup by identifier must agree with the queries: A is found in its new folder, and B went
    // with the removed one.
    ASSERT_TRUE(store->calendarItem("A"));
    EXPECT_FALSE(store->calendarItem("B"));
}
