/*
 * Checks that files written by the calendar, reminder and card export tasks can be read by
 * independent command-line programs. Each test runs a task, writes a small configuration that
 * points the program at the resulting folder, runs it and searches its output for the expected
 * values. Configurations, caches and the exported card live under the test's own root, so the task
 * must run first and the configuration must exist before the program starts.
 */
#include "PersonalTaskSupport.h"
#include "calendar/EventStore.h"
#include "contacts/ContactStore.h"
#include "runtime/Array.h"
#include "tasks/personal/KPTask_AddEvent.h"
#include "tasks/personal/KPTask_AddReminder.h"
#include "tasks/personal/KPTask_ExportVCard.h"
#include "tasks/personal/KPTask_LoadContacts.h"
#include "utilities/KPDate.h"
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

// What the calendar, task and address-book programs of a desktop read from our files, once each.
class ReaderTest : public PersonalTaskTest {
public:
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // when the path is returned. The name may contain a folder, but that folder must already
    // exist.
    std::filesystem::path write(const char* name, const std::string& text)
    {
        auto file = m_root.path() / name;
        std::ofstream(file) << text;
        return file;
    }
    // The folder is named by the calendar's identifier, not its title, so it can be found only
    // from an item that has already been stored.
    static std::string calendarFolder(const CalendarItem& item)
    {
        return (std::filesystem::path(Paths::dataRoot().utf8()) / "Calendars" / item.calendar()->calendarIdentifier().utf8()).string();
    }
    // Home and the configuration folders point into the test's root, which keeps the person's own
    // settings out of the result. Error output is joined to the normal output so a failed check
    // can print it. This hides the base class's run for actions, but runTasks is defined in the
    // base and still reaches that one.
    std::string run(const std::string& command)
    {
        return commandOutput("HOME='" + m_root.path().string() + "' XDG_CONFIG_HOME='" + m_root.path().string() + "' XDG_DATA_HOME='"
            + m_root.path().string() + "' TZ=UTC " + command + " 2>&1");
    }
};

TEST_F(ReaderTest, EventReadByTheCalendarProgram)
{
    auto event = KPTask::newTask<KPTask_AddEvent>(1);
    event->setEvent("Dentist");
    event->setStartDate("start");
    event->setEndDate("end");
    ASSERT_EQ(runTasks({ setVariables({ { "start", Value(utc(2026, 5, 4, 9, 30)) }, { "end", Value(utc(2026, 5, 4, 10, 15)) } }), event })
                  ->outcome.result,
        KPTaskResult::Success);
    // The stored event is fetched to learn which calendar, and so which folder, it went into. The
    // range of 1 to 10 May includes the event on the 4th.
    auto events = store()->events(utc(2026, 5, 1), utc(2026, 5, 10));
    ASSERT_EQ(events.size(), 1u);
    // Date and time formats and both time zones are fixed here, so the text compared below does
    // not depend on the machine's locale.
    auto config = write("khal.conf", "[calendars]\n[[orvex]]\npath = " + calendarFolder(*events[0]) + "\ntype = calendar\n"
        "[sqlite]\npath = " + (m_root.path() / "khal.db").string() + "\n"
        "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
        "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\ndefault_timezone = UTC\nlocal_timezone = UTC\n");
    std::string listed = run("khal -c '" + config.string() + "' list --format '{start}|{end}|{title}' 2026-05-04 1d");
    EXPECT_NE(listed.find("2026-05-04 09:30|2026-05-04 10:15|Dentist"), std::string::npos) << listed;
}

// A reminder due at noon keeps its time for the task program too.
TEST_F(ReaderTest, ReminderReadByTheTaskProgram)
{
    auto reminder = KPTask::newTask<KPTask_AddReminder>(1);
    reminder->setReminder("Noon call");
    reminder->setDate("due");
    ASSERT_EQ(runTasks({ setVariables({ { "due", Value(utc(2026, 3, 10, 12)) } }), reminder })->outcome.result, KPTaskResult::Success);
    auto items = store()->reminders(ReminderQuery {});
    ASSERT_EQ(items.size(), 1u);
    // The cache is placed in the test's root as well, so entries from an earlier run cannot appear
    // in the list.
    auto config = write("todoman.py", "path = \"" + calendarFolder(*items[0]) + "\"\ndate_format = \"%Y-%m-%d\"\n"
        "time_format = \"%H:%M\"\ncache_path = \"" + (m_root.path() / "todoman.db").string() + "\"\n");
    std::string listed = run("todoman --config '" + config.string() + "' --porcelain list");
    EXPECT_NE(listed.find("\"summary\": \"Noon call\""), std::string::npos) << listed;
    // 2026-03-10T12:00:00Z
    EXPECT_NE(listed.find("\"due\": 1773144000"), std::string::npos) << listed;
}

TEST_F(ReaderTest, ExportedCardsReadByTheAddressBookProgram)
{
    auto contact = Contact::create();
    contact->setGivenName("Eva");
    contact->setFamilyName("Falk");
    // The label is in the address book's own wrapped form. The check at the end expects it to come
    // out of the card as the standard type CELL.
    contact->setPhoneNumbers({ { String("_$!<Mobile>!$_"), String("+1 555 0100") } });
    ASSERT_TRUE(ContactStore::shared()->save(*contact));
    auto exporter = KPTask::newTask<KPTask_ExportVCard>(1);
    exporter->setIn("contacts");
    exporter->setOut("card");
    auto result = runTasks({ setVariables({ { "contacts", KPTask_LoadContacts::createValueHolder(contact->identifier()) } }), exporter });
    ASSERT_EQ(result->outcome.result, KPTaskResult::Success);
    // Opening a file for writing does not create its folder, so this must come before the card is
    // written.
    std::filesystem::create_directories(m_root.path() / "book");
    write("book/eva.vcf", result->variable("card").string().utf8());
    // Unparsable cards are not to be skipped, so a malformed card shows up as an error instead of
    // as an empty address book.
    auto config = write("khard.conf", "[addressbooks]\n[[orvex]]\npath = " + (m_root.path() / "book").string() + "\n"
        "[general]\ndefault_action = list\n[contact table]\ndisplay = first_name\n[vcard]\nskip_unparsable = no\n");
    std::string shown = run("khard -c '" + config.string() + "' show Eva");
    EXPECT_NE(shown.find("Full name: Eva Falk"), std::string::npos) << shown;
    EXPECT_NE(shown.find("CELL: +1 555 0100"), std::string::npos) << shown;
}

} // namespace
