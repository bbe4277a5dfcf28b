/*
 * Drives the location service, its region triggers and its track readers from recorded or hand-fed
 * fixes in virtual time. In the fixture tests a source is set first, then the lazily made manager
 * is resumed, and the main loop is served one virtual second at a time, so expected announcements
 * can name exact seconds. Region tests put a recording router or host support in place and compare
 * what reaches it with what lands in the action performer's queue. Source, router, performer,
 * action store, settings and clock are shared by the whole process, so the tests set or reset what
 * they depend on.
 */
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPActionPerformerQueueEntry.h"
#include "engine/KPTasks.h"
#include "location/GeoClueLocationSource.h"
#include "location/ReplayLocationSource.h"
#include "location/TimeZoneLookup.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Clock.h"
#include "runtime/ClassBuilder.h"
#include "services/KPLocationManager.h"
#include "services/KPOrvexSupport.h"
#include "services/KPLocationTriggerRouter.h"
#include "services/KPSignificantChangeLocationManager.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "utilities/KPLocation.h"
#include "time/TimeZone.h"
#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace Orvex;

namespace {

const Date trackStart = Date::fromUnixTime(1'714'557'600); // 2024-05-01T10:00:00Z

// One fix of a test track. The offset is in seconds after trackStart, and hdop becomes the
// accuracy at 5 m per unit, so 14 reads as 70 m.
struct TrackPoint {
    double offset;
    double latitude;
    double longitude;
    double hdop;
    double speed; // negative: not recorded
};

// Writes the points as GPX text, so that a replayed track passes through the real parser. Stamps
// have whole seconds only: an offset of 5.7 would be written as 5.
std::string gpx(const std::vector<TrackPoint>& points)
{
    std::ostringstream text;
    text << "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>\n";
    for (const auto& point : points) {
        time_t seconds = static_cast<time_t>(trackStart.timeIntervalSince1970() + point.offset);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
        // The stream's default of six significant digits would round a coordinate such as 13.40512
        // only in its last places, but 100.40512 already to 100.405.
        text.precision(10);
        text << "<trkpt lat=\"" << point.latitude << "\" lon=\"" << point.longitude << "\"><time>" << stamp
             << "</time><hdop>" << point.hdop << "</hdop>";
        // A negative speed leaves the element out altogether, which is how a track without a
        // recorded speed looks to the parser.
        if (point.speed >= 0)
            text << "<speed>" << point.speed << "</speed>";
        text << "</trkpt>\n";
    }
    text << "</trkseg></trk></gpx>\n";
    return text.str();
}

// The check here is EXPECT, since ASSERT cannot be used in a function that returns a value. On a
// parse failure the test therefore goes on with an empty track instead of dereferencing an empty
// result.
RefPtr<ReplayLocationSource> replay(const std::vector<TrackPoint>& points)
{
    auto parsed = ReplayLocationSource::parseGPX(gpx(points));
    EXPECT_TRUE(parsed);
    return make<ReplayLocationSource>(parsed ? *parsed : std::vector<ReplayLocationSource::TrackPoint> {});
}

// A source that delivers what the test hands it.
class ScriptedSource final : public LocationSource {
public:
    String unavailableReason() override { return reason; }
    bool isDenied() override { return denied; }
    // Holding the handler is the running state itself: start stores it, stop drops it, and
    // isRunning only asks whether there is one.
    void start(Handler handler) override { m_handler = std::move(handler); }
    void stop() override { m_handler = nullptr; }
    bool isRunning() const { return bool(m_handler); }
    // Calls the handler directly, so the service's reaction is complete when this returns and a
    // test can check it without serving the loop. The age in seconds is taken off the current
    // virtual time to stamp the fix. While the source is stopped the call does nothing.
    void deliver(double latitude, double longitude, double accuracy, double speed, double age = 0)
    {
        if (m_handler)
            m_handler({ { latitude, longitude }, accuracy, speed, Clock::now().addingTimeInterval(-age) });
    }

    // Null means that the service is available; a text makes the manager give up without a retry.
    // Assigning {} makes it null again.
    String reason;
    bool denied { false };

private:
    Handler m_handler;
};

// What the service announced, with the virtual second it happened at.
class Announcements {
public:
    Announcements()
    {
        for (const char* name : { NOTIFICATION_LOCATION_MANAGER_STARTED, NOTIFICATION_LOCATION_MANAGER_STOPPED,
                 NOTIFICATION_NEW_LOCATION, NOTIFICATION_LOCATION }) {
            // The callback captures this, so the object has to stay where it was built for as long
            // as the observers in m_observers are registered.
            m_observers.push_back(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                // The half second makes the cast round to the nearest second; a clock reading of
                // 9.9999999 would otherwise be noted as 9 instead of 10.
                int second = static_cast<int>(Clock::now().timeIntervalSince(trackStart) + 0.5);
                m_events.push_back(std::to_string(second) + " " + n.name().utf8());
            }));
        }
    }
    // Hands over the events and leaves the list empty, so each call returns only what happened
    // since the one before.
    std::vector<std::string> take() { return std::exchange(m_events, {}); }

private:
    std::vector<NotificationObserver> m_observers;
    std::vector<std::string> m_events;
};

// Gives each test its own home directory, a virtual clock that starts at trackStart and a manager
// made on first use. Google Test builds a new fixture object per test, so m_root and m_manager are
// never carried over.
class LocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        Clock::useVirtualTime(trackStart);
        RunLoop::main().runOnce();
        // The companion hands its fixes to the service as well; only its own test wants it.
        KPSettings::getInstance().setWidgetEnabled(false);
    }
    void TearDown() override
    {
        // The manager's reference is dropped before its source and router are replaced, and the
        // loop is served once more while time is still virtual. Only then do the system clock and
        // the environment come back.
        m_manager = nullptr;
        LocationManager::setSource(nullptr);
        KPLocationTriggerRouter::setRouter(nullptr);
        RunLoop::main().runOnce();
        Clock::useSystemTime();
        unsetenv("ORVEX_HOME");
    }

    // Serves the main loop, moving the clock second by second up to the offset.
    void runUntil(double offset)
    {
        for (;;) {
            // The loop is drained before the time is compared, so whatever is due at the offset
            // itself still runs: runUntil(12) from 0 serves seconds 0 to 12. A fractional offset
            // ends at the next whole second, and an offset already passed only drains the loop.
            while (RunLoop::main().runOnce()) { }
            if (Clock::now().timeIntervalSince(trackStart) >= offset - 1e-9)
                return;
            Clock::advance(std::chrono::duration<double>(1));
        }
    }

    // Made on first use, so that a test can set its source beforehand. Setting m_manager to null
    // gives the next call a fresh manager, which the table tests do for each case.
    KPLocationManager& manager()
    {
        if (!m_manager)
            m_manager = make<KPLocationManager>();
        return *m_manager;
    }

    OrvexTest::TemporaryDirectory m_root;
    RefPtr<KPLocationManager> m_manager;
};

TEST_F(LocationTest, DutyCycleStopsOnAGoodFixOrAfterTwentySeconds)
{
    // About 111 m between points, beyond the distance filter; hdop 14 is 70 m, 14.1 is 70.5 m.
    LocationManager::setSource(replay({
        { 0, 52.520, 13.405, 20, 0 },
        { 5, 52.521, 13.405, 14.1, 0 },
        { 10, 52.522, 13.405, 14, 0 },
        { 100, 52.530, 13.405, 20, 0 },
        { 300, 52.540, 13.405, 20, 0 },
    }));
    Announcements announcements;
    manager().resume();
    // The fix of second 10 is the last one before the service pauses. It counts as recent while it
    // is less than 15 s old, hence true at 24 and false at 25.
    runUntil(12);
    EXPECT_TRUE(manager().recentLocation());
    runUntil(24);
    EXPECT_TRUE(manager().recentLocation()) << "14 s old";
    runUntil(25);
    EXPECT_FALSE(manager().recentLocation()) << "15 s old";
    runUntil(311);

    // The pause of 60 s runs from the stop: 10 to 70, 150 to 210, 230 to 290. The limit of 20 s
    // runs from the start and is not extended by a fix: started at 290, a new fix at 300, stopped
    // at 310. The fix of second 5 is 70.5 m and lets the service go on, the one of second 10 is
    // exactly 70 m and stops it.
    EXPECT_EQ(announcements.take(),
        (std::vector<std::string> { "0 locationManagerStarted", "0 newLocation", "5 newLocation", "10 newLocation",
            "10 locationManagerStopped",
            // The same point again after the pause: announced as the kept fix, and good enough to stop.
            "70 locationManagerStarted", "70 location", "70 locationManagerStopped",
            // Poor fixes only: twenty seconds on.
            "130 locationManagerStarted", "130 newLocation", "150 locationManagerStopped", "210 locationManagerStarted",
            "210 location", "230 locationManagerStopped", "290 locationManagerStarted", "290 location",
            "300 newLocation", "310 locationManagerStopped" }));
    // The track has five places. The repeats at 70, 210 and 290 refresh a kept fix instead of
    // adding one.
    EXPECT_EQ(manager().locations().size(), 5u);

    // The next start would have been due at 370, so running to 600 without an event shows that
    // suspending drops the timer as well.
    manager().suspend();
    EXPECT_FALSE(manager().active());
    EXPECT_FALSE(manager().hasTimer());
    runUntil(600);
    EXPECT_TRUE(announcements.take().empty());
}

TEST_F(LocationTest, MovementStateSetsTheLengthOfThePause)
{
    struct Case {
        double speed;
        int32_t state;
        double pause;
    };
    // The values sit on both sides of the limits: below 1.25 is state 0, from 1.25 to 1.6 is state
    // 1, above 1.6 is state 2. Only state 1 doubles the pause to 120 s, and a speed that was not
    // recorded counts as state 0.
    const Case cases[] = { { -1, 0, 60 }, { 0, 0, 60 }, { 1.24, 0, 60 }, { 1.25, 1, 120 }, { 1.6, 1, 120 },
        { 1.61, 2, 60 }, { 9, 2, 60 } };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.speed);
        // A new manager and a clock set back to the start let each case count its seconds from 0
        // and begin without the previous case's fixes or state.
        m_manager = nullptr;
        Clock::useVirtualTime(trackStart);
        // With hdop 1 the fix is accurate to 5 m, so the service stops in second 0 and the pause
        // is measured from there.
        LocationManager::setSource(replay({ { 0, 48.1, 11.5, 1, testCase.speed } }));
        Announcements announcements;
        manager().resume();
        // One second before the end of the pause there must be only the events of second 0; the
        // next step must then bring the start. Together they pin the pause to the second.
        runUntil(testCase.pause - 1);
        EXPECT_EQ(manager().locationState(), testCase.state);
        EXPECT_EQ(announcements.take(),
            (std::vector<std::string> { "0 locationManagerStarted", "0 newLocation", "0 locationManagerStopped" }));
        runUntil(testCase.pause);
        EXPECT_EQ(announcements.take().front(), std::to_string(int(testCase.pause)) + " locationManagerStarted");
        manager().suspend();
    }
}

TEST_F(LocationTest, KeepsTheLastTenDistinctFreshFixes)
{
    auto source = make<ScriptedSource>();
    LocationManager::setSource(source);
    Announcements announcements;
    manager().resume();
    ASSERT_TRUE(source->isRunning());

    // Poor accuracy keeps the service on; fixes 200 m apart pass the distance filter.
    for (int index = 0; index < 11; ++index)
        source->deliver(40 + index * 0.002, -3.7, 100, 0);
    // Eleven fixes run from 40.000 to 40.020. The first falls out, and the rest are ordered from
    // oldest to newest, so the front is 40.002.
    auto kept = manager().locations();
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_DOUBLE_EQ(kept.front()->latitude(), 40.002);
    EXPECT_DOUBLE_EQ(kept.back()->latitude(), 40.020);

    announcements.take();
    // Too old: not kept and, though accurate, it does not stop the service.
    source->deliver(41, -3.7, 5, 0, 15);
    EXPECT_EQ(manager().locations().size(), 10u);
    EXPECT_TRUE(manager().active());
    EXPECT_TRUE(announcements.take().empty());

    // Restarting lets the same place through the filter: it is the kept one.
    manager().stopLocationService();
    // The restart is announced too, so take() clears the list again before the fix under test.
    manager().startLocationService();
    announcements.take();
    source->deliver(40.020, -3.7, 5, 0);
    EXPECT_EQ(announcements.take(), (std::vector<std::string> { "0 location", "0 locationManagerStopped" }));
    EXPECT_EQ(manager().locations().size(), 10u);
    // Later at the same place, the kept fix carries the time of the latest.
    Clock::advance(std::chrono::duration<double>(30));
    manager().startLocationService();
    source->deliver(40.020, -3.7, 5, 0);
    ASSERT_TRUE(manager().location()->timestamp().isDate());
    EXPECT_EQ(manager().location()->timestamp().date(), Clock::now());
    EXPECT_EQ(manager().locations().size(), 10u);

    // While stopped nothing is taken.
    source->deliver(45, 0, 5, 0);
    EXPECT_EQ(manager().location()->latitude(), 40.020);
}

TEST_F(LocationTest, OtherThreadsReadWhileFixesArrive)
{
    auto source = make<ScriptedSource>();
    LocationManager::setSource(source);
    // This first use creates the manager on the main thread, before the reader calls manager() as
    // well.
    manager().resume();
    std::atomic<bool> done { false };
    std::atomic<int> inconsistent { 0 };
    // Latitudes are delivered in rising order and from 0 upwards, so a list read at any moment
    // must rise strictly and a negative latitude cannot be right. The thread only counts
    // violations; the checks follow on the main thread after the join.
    std::thread reader([&] {
        while (!done) {
            auto kept = manager().locations();
            if (kept.size() > KPLocationManager::keptLocations)
                ++inconsistent;
            for (size_t index = 1; index < kept.size(); ++index) {
                if (kept[index]->latitude() <= kept[index - 1]->latitude())
                    ++inconsistent;
            }
            if (auto last = manager().location(); last && last->latitude() < 0)
                ++inconsistent;
            (void)manager().locationState();
            (void)manager().speed();
        }
    });
    // Steps of 0.001 degrees are about 111 m and pass the distance filter, an accuracy of 100 m
    // keeps the service on, and speeds of 0, 1 and 2 make the movement state change under the
    // reader.
    for (int index = 0; index < 2000; ++index)
        source->deliver(index * 0.001, 0, 100, index % 3);
    done = true;
    reader.join();
    EXPECT_EQ(inconsistent, 0);
    EXPECT_EQ(manager().locations().size(), KPLocationManager::keptLocations);
}

TEST_F(LocationTest, NoServiceOrNoPermissionStartsNothing)
{
    auto source = make<ScriptedSource>();
    source->reason = "No location service";
    LocationManager::setSource(source);
    Announcements announcements;
    manager().resume();
    EXPECT_FALSE(manager().active());
    EXPECT_FALSE(manager().hasTimer()) << "no retry until the next resume";

    // Refused: each start stops at once and tries again after the pause.
    source->reason = {};
    source->denied = true;
    manager().resume();
    EXPECT_FALSE(manager().active());
    EXPECT_TRUE(manager().hasTimer());
    // Only the refused start announces anything, and it is a stop without a start before it. The
    // first resume, with no service at all, was silent.
    EXPECT_EQ(announcements.take(), (std::vector<std::string> { "0 locationManagerStopped" }));
    source->denied = false;
    runUntil(60);
    EXPECT_TRUE(manager().active());
    EXPECT_EQ(announcements.take(), (std::vector<std::string> { "60 locationManagerStarted" }));
}

TEST_F(LocationTest, DesktopServiceSaysWhyItIsMissing)
{
    auto geoclue = make<GeoClueLocationSource>();
    String reason = geoclue->unavailableReason();
    // Whether a service runs depends on the machine. A null reason means that one does, and then
    // there is no message to check.
    if (reason.isNull())
        GTEST_SKIP() << "a location service runs on this machine";
    EXPECT_FALSE(reason.isEmpty());
    LocationManager::setSource(geoclue);
    manager().resume();
    EXPECT_FALSE(manager().active());
}

// The system bus is missing only when every address of it is a local socket that is not there; any
// other address (another kind, escaped characters, a socket that exists) is left to the module's client.
TEST(GeoClueSource, AMissingSystemBusIsToldWithoutTheModule)
{
    OrvexTest::TemporaryDirectory folder;
    std::string socket = (folder.path() / "bus").string();
    // The temporary stream closes at the end of the statement and leaves an empty regular file.
    // That is enough for the path to count as existing, although nothing listens there.
    std::ofstream(socket) << "";
    std::string missing = (folder.path() / "none").string();
    struct Case {
        std::string address;
        bool missingBus;
    };
    // A semicolon separates alternative addresses, and a single one that cannot be ruled out makes
    // the whole answer null. The last case is undecided because of its escape, even though no such
    // file exists.
    const Case cases[] = {
        { "unix:path=" + missing, true },
        { "unix:path=" + missing + ",guid=0123456789abcdef0123456789abcdef", true },
        { "unix:path=" + missing + ";unix:path=" + missing + "2", true },
        { "unix:path=" + socket, false },
        { "unix:path=" + missing + ";unix:path=" + socket, false },
        { "unix:path=" + missing + ";tcp:host=localhost,port=1", false },
        { "unix:abstract=/tmp/dbus-test", false },
        { "unix:path=" + missing + "%20", false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        OrvexTest::ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", testCase.address);
        String reason = GeoClueLocationSource::missingSystemBus();
        EXPECT_EQ(reason.isNull(), !testCase.missingBus) << reason.utf8();
        if (!testCase.missingBus)
            continue;
        // With several missing sockets the message names the first: the third case expects the
        // path without the 2 at its end.
        EXPECT_EQ(reason, String::fromUTF8("No system bus for the location service: nothing listens at " + missing));
        auto geoclue = make<GeoClueLocationSource>();
        EXPECT_EQ(geoclue->unavailableReason(), reason);
        // A missing bus is unavailability, not a refusal; the manager retries after a refusal but
        // not when the service is unavailable.
        EXPECT_FALSE(geoclue->isDenied());
    }
}

TEST_F(LocationTest, CompanionFollowsTheWidgetSetting)
{
    LocationManager::setSource(make<ScriptedSource>());
    KPSettings::getInstance().setWidgetEnabled(true);
    manager().resume();
    auto& companion = *manager().significantChangeLocationManager();
    EXPECT_TRUE(companion.isMonitoring());
    // The setting is switched while the manager runs, and monitoring has to follow at once,
    // without another resume or a turn of the loop.
    KPSettings::getInstance().setWidgetEnabled(false);
    EXPECT_FALSE(companion.isMonitoring());
    KPSettings::getInstance().setWidgetEnabled(true);
    EXPECT_TRUE(companion.isMonitoring());
}

TEST_F(LocationTest, TracksReadFromNMEAAndPlainGPX)
{
    // The GGA and RMC of one second make one point; a sentence with a wrong checksum is skipped.
    const char* nmea = "$GPGGA,100000.00,5230.0000,N,01324.3000,E,1,08,2.0,34.0,M,0.0,M,,*63\r\n"
                       "$GPRMC,100000.00,A,5230.0000,N,01324.3000,E,3.0,0.0,010524,,,A*5D\r\n"
                       "$GPRMC,100010.00,A,5230.1000,S,01324.3000,W,0.0,0.0,010524,,,A*00\r\n"
                       "$GPRMC,100020.00,V,5230.2000,N,01324.3000,E,0.0,0.0,010524,,,N*46\r\n"
                       "$GPRMC,100030.00,A,5230.3000,N,01324.3000,E,,0.0,010524,,,A*70\r\n";
    auto points = ReplayLocationSource::parseNMEA(nmea);
    ASSERT_TRUE(points);
    // Of the four seconds two remain: 100010 fails its checksum and 100020 has status V, which
    // marks a fix as not valid.
    ASSERT_EQ(points->size(), 2u);
    // NMEA writes degrees and minutes together: 5230.0000 is 52 degrees and 30 minutes, so 52.5,
    // and 01324.3000 is 13 + 24.3 / 60 = 13.405. The HDOP of 2.0 gives 10 m, and 3.0 knots are
    // 1.5433 m/s.
    EXPECT_DOUBLE_EQ((*points)[0].coordinate.latitude, 52.5);
    EXPECT_NEAR((*points)[0].coordinate.longitude, 13.405, 1e-9);
    EXPECT_DOUBLE_EQ((*points)[0].horizontalAccuracy, 10);
    EXPECT_NEAR((*points)[0].speed, 1.5433, 1e-3);
    EXPECT_DOUBLE_EQ((*points)[1].offset, 30);
    // The last RMC leaves its speed field empty, so the speed is the distance from the previous
    // point divided by the 30 s between them.
    EXPECT_NEAR((*points)[1].speed, distanceBetween((*points)[0].coordinate, (*points)[1].coordinate) / 30, 1e-9);

    auto plain = ReplayLocationSource::parseGPX(
        "<gpx><rte><rtept lat=\"1\" lon=\"2\"/><rtept lat=\"1.001\" lon=\"2\"/></rte></gpx>");
    ASSERT_TRUE(plain);
    // Points without times are placed one second apart and get an accuracy of 5 m. A step of 0.001
    // degrees of latitude near the equator is about 110.6 m, hence 110.6 m/s.
    EXPECT_DOUBLE_EQ((*plain)[1].offset, 1);
    EXPECT_DOUBLE_EQ((*plain)[0].horizontalAccuracy, 5);
    EXPECT_NEAR((*plain)[1].speed, 110.6, 0.1);

    String error;
    EXPECT_FALSE(ReplayLocationSource::parseGPX("<gpx></gpx>", &error));
    EXPECT_EQ(error, "The track has no points");
    EXPECT_FALSE(ReplayLocationSource::fromFile(String((m_root.path() / "missing.gpx").string()), &error));
}

// MARK: Regions

class RecordingRouter final : public KPLocationTriggerRouter {
public:
    // These two answers are set by the test and decide which way a region change takes; the other
    // overrides write down the calls in their order.
    int64_t projectType() const override { return project; }
    int64_t applicationState() const override { return state; }
    void registerUserNotificationSettings() override { events.push_back("register"); }
    void presentLocalNotificationNow(const KPLocalNotification& notification) override
    {
        events.push_back(
            "notify " + notification.alertBody.utf8() + " / " + notification.userInfo->get("uid").string().utf8());
    }
    void initResourcesForBackgroundActionPerforming() override { events.push_back("init"); }
    void releaseResourcesForBackgroundActionPerforming() override { events.push_back("release"); }
    // Recorded, then queued with the performer as the plain router does.
    bool queueActionURL(const String& link) override
    {
        events.push_back("link " + link.utf8());
        return KPLocationTriggerRouter::queueActionURL(link);
    }

    int64_t project { 0 };
    int64_t state { 0 };
    std::vector<std::string> events;
};

constexpr const char* triggerUID = "4C0D1F2E-6A7B-4C8D-9E0F-1A2B3C4D5E6F";

// The only action of the store, not yet added: its trigger asks on arrival at a circle of 100 m.
RefPtr<KPAction> frontDoorAction()
{
    // The store is shared by the process, so actions left by an earlier test are removed first.
    // The caller adds the returned action itself, after setting what its case needs.
    KPActionDataSource::dataSource()->removeAllActions();
    auto action = KPAction::actionWithUid(triggerUID, "Front Door", nullptr, -1);
    auto trigger = KPLocation::locationWithLatitude(52.5, 13.4, {}, 0);
    trigger->setRadius(100);
    trigger->setNotifyWhenArrive(true);
    action->setLocation(trigger);
    return action;
}

// The host application in the background, recording what it is asked to show.
class NotifyingSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(NotifyingSupport, KPOrvexSupport)
public:
    int64_t applicationState() const override { return 2; }
    void registerUserNotificationSettings() override { events.push_back("register"); }
    void presentLocalNotificationNow(const RefPtr<Object>& notification) override
    {
        // The notification arrives as a plain Object, so its fields are read by key. The class
        // name goes into the event too, which pins the type that the host is handed.
        Value posted(notification);
        events.push_back(posted.className() + ": " + posted.valueForKey("alertAction").string() + " / "
            + posted.valueForKey("alertBody").string() + " / " + posted.valueForKey("soundName").string() + " / "
            + posted.valueForKeyPath("userInfo.uid").string());
    }
    std::vector<String> events;
};

ORVEX_DEFINE_CLASS(NotifyingSupport)

TEST_F(LocationTest, RegionChangesRouteByExecutableAndState)
{
    struct Case {
        const char* label;
        int32_t project;
        int32_t state;
        bool inBackground;
        bool withWorkflow;
        const char* launchPrompt;
        std::vector<std::string> expected;
        size_t queuedRuns; // and links queued, one for each "link" event
    };
    // Only the beginning of the link is expected, up to "orvex_location=", because the value that
    // follows comes from the fix. The comparison below cuts the recorded link to this length.
    const std::string link
        = std::string("link orvex://") + triggerUID + "?orvex-ask=1&orvex_location_enter=1&orvex_location=";
    // Asking while active queues a link, and asking in any other state posts a notification.
    // Running in the background needs both the flag and a workflow; without the workflow the
    // active case falls back to the link. The notification text is the launch prompt with a
    // capital first letter, or Launch and the quoted title when there is no prompt.
    const Case cases[] = {
        { "Messages extension", 3, 2, true, true, "", { "register" }, 0 },
        { "active, asks through the router", 0, 0, false, true, "", { "register", link }, 0 },
        { "active, runs in the background", 0, 0, true, true, "", { "register" }, 1 },
        { "active, no workflow to run", 0, 0, true, false, "", { "register", link }, 0 },
        { "background, notifies", 0, 2, false, true, "",
            { "register", "notify Launch \"Front Door\" / " + std::string(triggerUID) }, 0 },
        { "inactive, own prompt", 0, 1, false, false, "open the door",
            { "register", "notify Open the door / " + std::string(triggerUID) }, 0 },
        { "background, runs the workflow", 0, 2, true, true, "", { "register", "init", "release" }, 1 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        m_manager = nullptr;
        Clock::useVirtualTime(trackStart);
        // The performer is shared, so runs left in its queue are thrown away before this case
        // counts its own.
        KPActionPerformer::actionPerformer()->takeQueuedRuns();
        auto store = KPActionDataSource::dataSource();
        auto action = frontDoorAction();
        action->setLaunchPrompt(testCase.launchPrompt);
        action->setHandleLocationChangeInBackground(testCase.inBackground);
        if (testCase.withWorkflow) {
            auto background = make<KPTasks>();
            background->setTasksType(8);
            action->addWorkflow(background);
        }
        store->addAction(action, nullptr);

        auto router = make<RecordingRouter>();
        router->project = testCase.project;
        router->state = testCase.state;
        KPLocationTriggerRouter::setRouter(router);
        // Outside, inside, outside again: the exit is not counted, the trigger only asks on arrival.
        LocationManager::setSource(
            replay({ { 0, 52.51, 13.4, 200, 0 }, { 5, 52.5, 13.4, 200, 0 }, { 10, 52.51, 13.4, 200, 0 } }));
        manager().resume();
        manager().startMonitoringRegionForAction(*action);
        runUntil(11);

        std::vector<RefPtr<KPActionPerformerQueueEntry>> runs;
        std::vector<std::string> links;
        // Taking the entries empties the queue for the next case. Those with a URL are links to
        // ask through, the others are workflow runs.
        for (auto& entry : KPActionPerformer::actionPerformer()->queue().takeAllQueuedActions()) {
            if (entry->url())
                links.push_back("link " + entry->url()->absoluteString().utf8());
            else
                runs.push_back(entry);
        }
        if (testCase.expected.size() > 1 && testCase.expected.back() == "release") {
            ASSERT_EQ(runs.size(), 1u);
            // The run was only queued, never performed, so its end is reported to the delegate by
            // hand. The router's events are copied after this, so that the release is among them.
            dynamic_cast<KPActionPerformerDelegate*>(runs[0]->delegate().get())->performEnded(nullptr, 0);
        }
        std::vector<std::string> events = router->events;
        for (auto& event : events) {
            if (event.starts_with(link)) {
                // The full link is compared with the queued one before it is shortened; afterwards
                // the part holding the location would be lost.
                EXPECT_EQ(links, std::vector<std::string> { event }) << "queued with the performer";
                event = link;
            }
        }
        if (!std::ranges::count(events, link)) {
            EXPECT_TRUE(links.empty());
        }
        EXPECT_EQ(events, testCase.expected);
        EXPECT_EQ(runs.size(), testCase.queuedRuns);
        manager().stopMonitoringRegionForAllActions();
        manager().suspend();
    }
}

TEST_F(LocationTest, ThePlainRouterNotifiesThroughTheHostSupport)
{
    KPLocationTriggerRouter::setRouter(nullptr);
    auto support = make<NotifyingSupport>();
    KPOrvexSupport::setOrvexSupport(support);
    auto action = frontDoorAction();
    KPActionDataSource::dataSource()->addAction(action, nullptr);
    LocationManager::setSource(replay({ { 0, 52.51, 13.4, 200, 0 }, { 5, 52.5, 13.4, 200, 0 } }));
    manager().resume();
    manager().startMonitoringRegionForAction(*action);
    runUntil(6);
    manager().stopMonitoringRegionForAllActions();
    manager().suspend();
    // The host support is global and is taken back before the check. The local reference keeps the
    // object and its events alive.
    KPOrvexSupport::setOrvexSupport(nullptr);
    // The action has no launch prompt, so the default text appears both as alertAction and as
    // alertBody.
    EXPECT_EQ(support->events, (std::vector<String> { "register",
        String("UILocalNotification: Launch \"Front Door\" / Launch \"Front Door\" / default / ") + triggerUID }));
}

TEST_F(LocationTest, ThePlainRouterHoldsThePerformersBackgroundResourcesForARun)
{
    KPLocationTriggerRouter::setRouter(nullptr);
    LocationManager::setSource(replay({ { 0, 52.5, 13.4, 200, 0 } }));
    auto performer = KPActionPerformer::actionPerformer();
    // Other tests share the performer and may have changed its counter, so only the difference is
    // checked: one up on init, one down on release.
    int32_t before = performer->resourcesForBackgroundActionPerformingCounter();
    auto router = KPLocationTriggerRouter::router();
    router->initResourcesForBackgroundActionPerforming();
    EXPECT_EQ(performer->resourcesForBackgroundActionPerformingCounter(), before + 1);
    router->releaseResourcesForBackgroundActionPerforming();
    EXPECT_EQ(performer->resourcesForBackgroundActionPerformingCounter(), before);
}

TEST_F(LocationTest, RegionOfAnUnknownActionIsLoggedAndMonitoredRegionsPersist)
{
    KPActionDataSource::dataSource()->removeAllActions();
    LocationManager::setSource(make<ScriptedSource>());
    manager().resume();
    // This action is never added to the store, so the region is monitored while a lookup by its
    // identifier finds nothing.
    auto action = KPAction::actionWithUid("0F1E2D3C-4B5A-4968-8776-655443322110", "Gone", nullptr, -1);
    auto trigger = KPLocation::locationWithLatitude(10, 10, {}, 0);
    trigger->setRadius(250);
    action->setLocation(trigger);
    manager().startMonitoringRegionForAction(*action);

    // Another manager of the executable, as after a restart, sees the region.
    auto other = LocationManager::create();
    ASSERT_EQ(other->monitoredRegions().size(), 1u);
    EXPECT_EQ(other->monitoredRegions()[0], KPLocationManager::regionForAction(*action));

    // The capture has to exist before the region change is handled, or the message would be logged
    // unseen.
    OrvexTest::LogCapture log;
    manager().handleRegionChange(KPLocationManager::regionForAction(*action), true);
    EXPECT_TRUE(log.contains("No action for location change: 0F1E2D3C-4B5A-4968-8776-655443322110"));

    manager().stopMonitoringRegionForAllActions();
    // The region was stopped through the first manager, yet the second one reports none: the list
    // is shared, not copied when a manager is created.
    EXPECT_TRUE(other->monitoredRegions().empty());
}

} // namespace

TEST(TimeZoneLookup, APlaceTakesTheZoneOfTheNearestPrincipalPlaceElseTheNauticalZone)
{
    struct Case {
        GeoCoordinate place;
        const char* zone;
    } cases[] = {
        { { 48.2, 16.37 }, "Europe/Vienna" },
        { { 40.71, -74.0 }, "America/New_York" },
        { { -33.87, 151.21 }, "Australia/Sydney" },
        { { 51.5, -0.12 }, "Europe/London" },
        // The open sea, far from any zone's place: the zone of the longitude.
        { { -50, -140 }, "Etc/GMT+9" },
        { { -45, -120 }, "Etc/GMT+8" },
    };
    for (const auto& c : cases) {
        auto zone = TimeZoneLookup::timeZoneForCoordinate(c.place);
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(zone->name(), String(c.zone));
    }
    // A latitude beyond 90 and a NaN longitude give no zone at all; they do not fall through to
    // the nautical zones.
    EXPECT_FALSE(TimeZoneLookup::timeZoneForCoordinate({ 91, 0 }));
    EXPECT_FALSE(TimeZoneLookup::timeZoneForCoordinate({ 0, std::nan("") }));
}
