/*
 * Starts the framework in a temporary home, installs a data source over it and takes that down
 * again after the test. The helpers save through the data source, wait for its answers and read
 * the results back from the files on disk. A failed save or a wait that runs out is recorded as a
 * failed expectation, and the helper still returns, so the test goes on. Image comparison is a
 * free function, because tests outside this fixture use it too.
 */
#include "RemindersTestSupport.h"

#include "calendar/CalendarReminder.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "runtime/Data.h"
#include "support/GoldenImage.h"
#include "location/LocationManager.h"
#include "location/ReplayLocationSource.h"
#include "loop/RunLoop.h"
#include "reminders/KPCalendarImpl.h"
#include "reminders/KPReminderImpl.h"
#include "services/KPFrameworkStartup.h"
#include "services/KPLocationManager.h"
#include "support/TestSupport.h"
#include "utilities/KPLocation.h"
#include <cmath>
#include <atomic>
#include <fstream>
#include <mutex>

using namespace Orvex;

namespace RemindersTest {

// The home directory is declared before the environment and so exists when its path is read here.
// LC_ALL and LC_TIME take precedence over LANG, which is why they are named along with it. tzset()
// makes the C library take up the new TZ before the framework starts.
RemindersTest::RemindersTest()
    : m_environment({ { "ORVEX_HOME", m_home.path().c_str() }, { "TZ", "UTC" }, { "LANG", "en_US.UTF-8" },
        { "LC_ALL", nullptr }, { "LC_TIME", nullptr }, { "LANGUAGE", nullptr } })
{
    ::tzset();
    KPFrameworkStartup::start();
    m_dataSource = make<KPRemindersDataSourceImpl>();
    KPRemindersDataSource::install(m_dataSource);
}

// The order matters: work still queued on the main loop runs while the data source is installed,
// then the source is uninstalled, and only then does it release its resources. The members go in
// reverse order afterwards, so the environment is restored before the temporary home goes.
RemindersTest::~RemindersTest()
{
    drainMainLoop();
    KPRemindersDataSource::install(nullptr);
    m_dataSource->releaseResources();
}

std::filesystem::path RemindersTest::calendarsFolder() const
{
    return std::filesystem::path(Paths::dataRoot().utf8()) / "Calendars";
}

// Works the path out as Calendars/<calendar identifier>/<item identifier>.ics without looking
// whether the file exists. The cast is unchecked: the reminder must be a KPReminderImpl and belong
// to a calendar.
std::filesystem::path RemindersTest::fileOf(const KPReminder& reminder) const
{
    auto& impl = static_cast<const KPReminderImpl&>(reminder);
    return calendarsFolder() / impl.reminder().calendar()->calendarIdentifier().utf8()
        / (reminder.calendarItemIdentifier().utf8() + ".ics");
}

std::string RemindersTest::fileText(const KPReminder& reminder) const
{
    return OrvexTest::readFile(fileOf(reminder));
}

RefPtr<KPCalendar> RemindersTest::makeList(const char* title, bool isTemplate)
{
    RefPtr<KPCalendar> list = isTemplate ? m_dataSource->newTemplate() : m_dataSource->newCalendar();
    list->setTitle(title);
    String error;
    EXPECT_TRUE(m_dataSource->saveCalendar(*list, [&](const String& reason) { error = reason; })) << error.utf8();
    return list;
}

RefPtr<KPReminder> RemindersTest::addReminder(const RefPtr<KPCalendar>& list, const char* title,
    const std::function<void(KPReminder&)>& setUp)
{
    RefPtr<KPReminder> reminder = m_dataSource->newReminder();
    reminder->setCalendar(list);
    reminder->setTitle(title);
    // Runs after the list and title are set and before the save, so it can replace either, and
    // everything reaches the store in one save.
    if (setUp)
        setUp(*reminder);
    String error;
    EXPECT_TRUE(m_dataSource->saveReminder(*reminder, [&](const String& reason) { error = reason; })) << error.utf8();
    return reminder;
}

// Turns the listing's callback into a return value. The callback stores the reminders before it
// sets the flag, so a waiter that sees the flag finds the answer complete. A null calendar lists
// across the lists, which the smart list tests use.
KPReminders RemindersTest::list(const RefPtr<KPCalendar>& calendar, bool includeCompleted, bool includeHidden)
{
    std::mutex mutex;
    KPReminders answer;
    std::atomic<bool> answered { false };
    m_dataSource->listRemindersForCalendar(calendar, [&](KPReminders reminders) {
        std::lock_guard lock(mutex);
        answer = std::move(reminders);
        answered = true;
    }, includeCompleted, includeHidden);
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return answered.load(); }));
    std::lock_guard lock(mutex);
    return answer;
}

std::vector<std::string> RemindersTest::titles(const KPReminders& reminders)
{
    std::vector<std::string> result;
    for (const auto& reminder : reminders)
        result.push_back(reminder->title().utf8());
    return result;
}

RefPtr<KPReminder> RemindersTest::reread(const KPReminder& reminder)
{
    return m_dataSource->reminderByCalendarItemIdentifier(reminder.calendarItemIdentifier());
}

bool RemindersTest::runUntil(const std::function<bool()>& condition)
{
    // Bounded in real time: the tests that move a virtual clock would otherwise wait forever.
    return OrvexTest::runLoopUntil(RunLoop::main(), condition, std::chrono::seconds(5));
}

void RemindersTest::drainMainLoop()
{
    // Each turn may queue more work, so the loop asks again until a turn reports that nothing was
    // left to do.
    while (RunLoop::main().runOnce()) { }
}

void RemindersTest::placeDeviceAt(double latitude, double longitude)
{
    auto manager = KPLocationManager::locationManager();
    // The source is exchanged while the manager is suspended, and resume() follows the exchange.
    manager->suspend();
    LocationManager::setSource(make<ReplayLocationSource>(std::vector<ReplayLocationSource::TrackPoint> { { 0, { latitude, longitude }, 5, 0 } }));
    manager->resume();
    // A place known from an earlier call does not end the wait unless it is the same one: both
    // coordinates must agree within 1e-9 degrees, about a tenth of a millimetre of latitude.
    bool placed = runUntil([&] {
        RefPtr<KPLocation> here = manager->location();
        return here && std::fabs(here->latitude() - latitude) < 1e-9 && std::fabs(here->longitude() - longitude) < 1e-9;
    });
    EXPECT_TRUE(placed);
}

// Error output is merged into the text, so a failing script shows up among the fields. The text is
// cut at newlines and a last line without one still counts: "a\nb" gives two fields, "a\n" gives
// one, and empty output gives none.
std::vector<std::string> RemindersTest::readWithICalendar(const std::filesystem::path& file)
{
    std::vector<std::string> fields;
    std::string text = OrvexTest::commandOutput(
        "/usr/bin/python3 " ORVEX_SOURCE_DIR "/tests/support/ical_fields.py '" + file.string() + "' 2>&1");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string RemindersTest::writeForeignFile(const KPCalendar& list, const std::string& uid, const std::string& body)
{
    auto folder = calendarsFolder() / list.calendarIdentifier().utf8();
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the wait begins. The list's folder must exist already, since a stream creates no
    // directories, and the body must end its own last line because END:VTODO follows directly.
    std::ofstream(folder / (uid + ".ics")) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//program//EN\r\n"
                                              "BEGIN:VTODO\r\nUID:" << uid << "\r\n" << body << "END:VTODO\r\nEND:VCALENDAR\r\n";
    // The store reads its folder again once its watcher has seen the change.
    EXPECT_TRUE(OrvexTest::waitUntil([&] { return static_cast<bool>(store()->calendarItem(String(uid))); }));
    return uid;
}

void expectMatchesGolden(const Image& image, const std::string& name)
{
    std::string path = std::string(ORVEX_SOURCE_DIR) + "/tests/reminders/golden/" + name + ".png";
    // Only the variable's presence counts, not its value. The image is then written and the
    // function returns without comparing anything.
    if (std::getenv("ORVEX_UPDATE_GOLDEN")) {
        RefPtr<Data> png = ImageCodec::encodePNG(image);
        ASSERT_TRUE(png);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(FileSystem::writeAtomically(String::fromUTF8(path), png->span()));
        return;
    }
    RefPtr<Image> golden = OrvexTest::storedGolden("tests/reminders/golden", name);
    ASSERT_TRUE(golden) << "no golden image " << path << ": run scripts/update-golden";
    // Sizes are checked first, so a picture of another size is reported as such and the pixel
    // comparison gets two images of equal dimensions.
    ASSERT_EQ(golden->pixelWidth(), image.pixelWidth()) << name;
    ASSERT_EQ(golden->pixelHeight(), image.pixelHeight()) << name;
    OrvexTest::GoldenDifference difference = OrvexTest::compareWithGolden(image, *golden);
    EXPECT_TRUE(difference.matches()) << name << ": " << difference.changed << " pixels changed, " << difference.antiAliased
                                      << " on edges";
}

} // namespace RemindersTest
