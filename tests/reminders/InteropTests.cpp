#include "RemindersTestSupport.h"

#include "calendar/CalendarAlarm.h"
#include "calendar/ItemDateComponents.h"
#include "reminders/KPReminderImpl.h"
#include "utilities/KPLocation.h"
#include <algorithm>
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The folder store as two other tools read and write it: python3-icalendar and todoman.
class InteropTest : public RemindersTest::RemindersTest {
protected:
    InteropTest()
    {
        std::filesystem::create_directories(m_config.path() / "todoman");
        std::ofstream(m_config.path() / "todoman" / "config.py")
            << "path = \"" << calendarsFolder().string() << "/*\"\n"
            << "date_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\ndefault_list = \"Home\"\n"
            << "cache_path = \"" << (m_config.path() / "cache.sqlite3").string() << "\"\n";
    }
    // todoman's command line with its configuration and the program's output.
    std::string todoman(const std::string& arguments) const
    {
        return commandOutput("LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_CONFIG_HOME='" + m_config.path().string() + "' /usr/bin/todoman " + arguments + " 2>&1");
    }

    TemporaryDirectory m_config;
};

TEST_F(InteropTest, WrittenHereReadByICalendarAndTodoman)
{
    auto home = makeList("Home");
    auto place = KPLocation::locationWithLatitude(52.52, 13.405, Value(), 0);
    place->setName("Office");
    place->setRadius(150);
    place->setNotifyWhenArrive(true);
    auto rent = addReminder(home, "Pay rent", [&](KPReminder& r) {
        r.setDueDateComponents(ItemDateComponents::withTime(2026, 7, 1, 9, 30, 0, "UTC"));
        r.setPriority(1);
        r.setNotes("Transfer before noon");
        r.setFlagged(true);
        // The place's notifyWhenArrive becomes the alarm's proximity, which is read back below as
        // ARRIVE.
        r.addAlarm(KPReminderImpl::alarmForLocation(*place));
    });
    auto milk = addReminder(home, "Buy milk", [](KPReminder& r) { r.setCompleted(true); });

    auto fields = readWithICalendar(fileOf(*rent));
    // Matches a whole line; the checks that use starts_with are for lines whose end is left open,
    // such as the rest of the place's geo address.
    auto has = [&](const std::string& line) { return std::find(fields.begin(), fields.end(), line) != fields.end(); };
    EXPECT_TRUE(has("summary\tPay rent")) << ::testing::PrintToString(fields);
    EXPECT_TRUE(has("due\tutc 2026-07-01T09:30:00"));
    EXPECT_TRUE(has("priority\t1"));
    EXPECT_TRUE(has("proximity\tARRIVE"));
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [](auto& line) { return line.starts_with("location\tOffice|geo:52.52"); }))
        << "the location alarm's place";
    EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [](auto& line) { return line.starts_with("description\tTransfer before noon"); }));
    auto done = readWithICalendar(fileOf(*milk));
    EXPECT_NE(std::find(done.begin(), done.end(), "status\tCOMPLETED"), done.end()) << ::testing::PrintToString(done);

    // todoman lists the open reminder of the list, and the completed one with --status.
    std::string open = todoman("--porcelain list");
    // The porcelain output is JSON searched as plain text, so the space after the colon has to
    // match too.
    EXPECT_NE(open.find("\"summary\": \"Pay rent\""), std::string::npos) << open;
    EXPECT_NE(open.find("\"list\": \"Home\""), std::string::npos);
    EXPECT_EQ(open.find("Buy milk"), std::string::npos) << "completed";
    std::string all = todoman("--porcelain list --status ANY");
    EXPECT_NE(all.find("\"summary\": \"Buy milk\""), std::string::npos) << all;
}

// Alarms that another program wrote (a place's alarm as RFC 9074 writes it, a timed one) stay as it
// wrote them through the manager's changes; through a template and back the place keeps its radius.
TEST_F(InteropTest, AnotherProgramsAlarmsLastThroughChanges)
{
    auto home = makeList("Home");
    // The X- lines stand for properties that the manager has no field for. They can last only if
    // the alarm blocks are kept as text and not built anew from the fields that were read.
    writeForeignFile(*home, "FOREIGN-ALARMS",
        "DTSTAMP:20260101T000000Z\r\nSUMMARY:Water the plants\r\n"
        "BEGIN:VALARM\r\nUID:AT-HOME\r\nACTION:DISPLAY\r\nDESCRIPTION:At home\r\n"
        "TRIGGER;VALUE=DATE-TIME:19760401T005545Z\r\nPROXIMITY:ARRIVE\r\nX-OTHER-ALARM:kept\r\n"
        "BEGIN:VLOCATION\r\nUID:HOME-PLACE\r\nNAME:Home\r\nURL:geo:52.52,13.405;u=80\r\nX-OTHER-PLACE:kept\r\n"
        "END:VLOCATION\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nTRIGGER:-PT15M\r\nX-OTHER-TIMED:kept\r\nEND:VALARM\r\n");
    auto plants = dataSource()->reminderByCalendarItemIdentifier("FOREIGN-ALARMS");
    ASSERT_TRUE(plants);
    ASSERT_EQ(plants->alarms().size(), 2u);
    EXPECT_EQ(plants->locationAlarmsAsString(), "Entering: Home");
    // The title and the flag make the file be written again while the alarms are left alone.
    plants->setTitle("Water all the plants");
    plants->setFlagged(true);
    ASSERT_TRUE(dataSource()->saveReminder(*plants, nullptr));
    std::string text = fileText(*plants);
    for (const char* kept : { "X-OTHER-ALARM:kept", "X-OTHER-PLACE:kept", "X-OTHER-TIMED:kept", "UID:HOME-PLACE", ";u=80" })
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    auto fields = readWithICalendar(fileOf(*plants));
    // Counted rather than just found: writing the kept block and a new alarm for the same place
    // would give 2.
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "proximity\tARRIVE"), 1) << ::testing::PrintToString(fields);
    // The trigger -PT15M is 15 minutes before, and 15 * 60 gives the 900 seconds.
    EXPECT_EQ(std::count(fields.begin(), fields.end(), "alarm\toffset -900"), 1);
    EXPECT_EQ(reread(*plants)->alarms().size(), 2u) << "the block's copy of the place is not added again";

    // Each step read afresh, as copies of templates are.
    auto packing = makeList("Packing", true);
    auto moving = reread(*plants);
    moving->setCalendar(packing);
    ASSERT_TRUE(dataSource()->saveReminder(*moving, nullptr));
    auto inTemplate = reread(*plants);
    ASSERT_EQ(inTemplate->alarms().size(), 1u) << "a template keeps the place only";
    inTemplate->setCalendar(home);
    ASSERT_TRUE(dataSource()->saveReminder(*inTemplate, nullptr));
    auto back = reread(*plants);
    // The timed alarm was dropped on the way into the template and does not return, so one of the
    // two alarms is left.
    ASSERT_EQ(back->alarms().size(), 1u);
    ASSERT_TRUE(back->alarms()[0].structuredLocation);
    // The 80 comes from "u=80" in the foreign file's geo address and has passed through two saves
    // by now.
    EXPECT_EQ(back->alarms()[0].structuredLocation->radius, 80);
    EXPECT_EQ(back->alarms()[0].proximity, CalendarAlarm::Proximity::Enter);
    EXPECT_NE(fileText(*back).find(";u=80"), std::string::npos) << fileText(*back);
}

TEST_F(InteropTest, WrittenByTodomanReadHere)
{
    auto home = makeList("Home");
    std::string made = todoman("new -l Home 'Water plants' --due '2026-05-07 10:00' --priority high");
    ASSERT_NE(made.find("Water plants"), std::string::npos) << made;
    KPReminders found;
    ASSERT_TRUE(waitUntil([&] {
        found = list(home);
        return found.size() == 1;
    })) << made;
    auto water = found.front();
    EXPECT_EQ(water->title(), String("Water plants"));
    EXPECT_EQ(water->priority(), 4u) << "todoman writes its high priority as 4";
    ASSERT_TRUE(water->dueDateComponents());
    EXPECT_EQ(water->dueDateComponents()->date(), std::optional<Date>(utc(2026, 5, 7, 10)));

    // Completed by todoman, and edited here again without losing what todoman wrote.
    // todoman names the new item by the number it printed: "[ ] <number> ...".
    std::string number = made.substr(4, made.find(' ', 4) - 4);
    // For output such as "[ ] 12 Water plants" the number starts at index 4 and the next space is
    // at 6, so 6 - 4 = 2 characters give "12".
    std::string done = todoman("done " + number);
    EXPECT_NE(done.find("[X]"), std::string::npos) << done;
    ASSERT_TRUE(waitUntil([&] { return reread(*water)->isCompleted(); }));
    auto again = reread(*water);
    again->setTitle("Water the plants");
    ASSERT_TRUE(dataSource()->saveReminder(*again, nullptr));
    std::string all = todoman("--porcelain list --status ANY");
    EXPECT_NE(all.find("\"summary\": \"Water the plants\""), std::string::npos) << all;
    EXPECT_NE(all.find("\"completed\": true"), std::string::npos);
}

} // namespace
