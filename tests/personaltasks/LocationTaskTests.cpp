/*
 * Tests the tasks that get the current location and let the user choose one, with a location
 * source and a geocoder controlled by the test. A get-location run blocks on its own thread while
 * the main thread turns the run loop, hands over a fix and moves a virtual clock, so timeouts pass
 * without real waiting. Choosing a location is driven by scripted answers that act on the picker
 * screen. The source, the provider and the location service are shared by the whole process, so
 * the fixture installs its fakes before each test and takes them out afterwards.
 */
#include "PersonalTaskSupport.h"
#include "location/LocationManager.h"
#include "location/LocationSource.h"
#include "location/ReverseGeocoder.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "services/KPLocationManager.h"
#include "support/VirtualClock.h"
#include "tasks/personal/KPTask_ChooseLocation.h"
#include "tasks/personal/KPTask_GetLocation.h"
#include "text/AttributedString.h"
#include "ui/ViewController.h"
#include "utilities/KPAddress.h"
#include "utilities/KPLocation.h"
#include "viewers/KPLocationViewController.h"
#include <atomic>

using namespace Orvex;
using namespace OrvexTest;
using namespace PersonalTest;

namespace {

// A source that delivers what the test hands it.
class HandedSource final : public LocationSource {
public:
    String unavailableReason() override { return {}; }
    // The stored handler doubles as the running flag: it is set from start until stop, and
    // isRunning just looks at it.
    void start(Handler handler) override { m_handler = std::move(handler); }
    void stop() override { m_handler = nullptr; }
    bool isRunning() const { return bool(m_handler); }
    void deliver(double latitude, double longitude)
    {
        // A fix handed over while the source is stopped is dropped, so a test has to wait for the
        // start before it delivers. The fix carries the virtual time, which makes it fresh at the
        // moment of delivery.
        if (m_handler)
            m_handler({ { latitude, longitude }, 10, 0, Clock::now() });
    }

private:
    Handler m_handler;
};

// Street addresses from a table, or none.
class StreetGeocoder final : public ReverseGeocodingProvider {
public:
    ReverseGeocodeResult reverseGeocode(GeoCoordinate coordinate) override
    {
        // Both an error and an empty list of placemarks, so the task gets a fix but no address for
        // it.
        if (!answers)
            return { {}, GeocodeError { GeocodeError::NoResult, "No result" } };
        auto address = Dictionary::create({ { Value("Street"), Value("Kai 12") }, { Value("City"), Value("Hamburg") } });
        return { { Placemark::create(coordinate, address) }, std::nullopt };
    }
    // Atomic so that the test can switch the answers off even if a lookup runs on another thread.
    std::atomic<bool> answers { true };
};

class LocationTaskTest : public PersonalTaskTest {
public:
    LocationTaskTest()
        : m_clock(utc(2026, 5, 1, 10))
    {
        KPSettings::getInstance().setWidgetEnabled(false);
        LocationManager::setSource(m_source);
        ReverseGeocoder::setProvider(m_geocoder);
    }
    ~LocationTaskTest() override
    {
        // Suspended first, while the fake source is still installed, so that the service lets go
        // of it before it is replaced.
        KPLocationManager::locationManager()->suspend();
        LocationManager::setSource(nullptr);
        ReverseGeocoder::setProvider(nullptr);
        // Gives work already posted to the main loop a chance to run before the next test installs
        // its own fakes.
        RunLoop::main().runOnce();
    }

    // Runs the task on a run thread; `step` acts on the main thread once the task waits for a fix, then
    // the clock moves a second at a time until the run ends. Answers the run and the virtual seconds
    // from the start to its end.
    std::pair<std::unique_ptr<RunResult>, double> runGetLocation(
        const RefPtr<KPTask_GetLocation>& task, const std::function<void()>& step, bool waitForStart = true)
    {
        // The service starts the source only for this run: nothing left from an earlier one delivers early.
        while (RunLoop::main().runOnce()) { }
        EXPECT_FALSE(m_source->isRunning());
        Date start = Clock::now();
        std::unique_ptr<RunResult> result;
        std::atomic<bool> finished { false };
        // The task blocks until it has its fix, and the main thread must stay free meanwhile to
        // turn the loop and move the clock.
        Thread thread("orvex.ActionPerformer", [&] {
            result = runTasks({ task });
            // The flag is raised after the result is stored, and the wake-up lets the waiting loop
            // notice it at once instead of at the end of its 200 ms.
            finished = true;
            RunLoop::main().wake();
        });
        // Without this wait the step could deliver before the source runs, and its fix would be
        // lost.
        if (waitForStart)
            EXPECT_TRUE(runLoopUntil(RunLoop::main(), [&] { return m_source->isRunning(); }));
        if (step)
            step();
        // Allows 60 virtual seconds. A timeout under test must be shorter than that, because
        // nothing moves the clock after the loop and the join waits for the run to end.
        for (int second = 0; second < 60 && !finished; ++second) {
            // Whatever the step set off (a geocoder answer, a prompt) settles before time moves.
            runLoopUntil(RunLoop::main(), [&] { return finished.load(); }, std::chrono::milliseconds(200));
            // The clock stands still once the run has ended, so the measured time is too long by
            // about one step at most.
            if (!finished)
                Clock::advance(std::chrono::seconds(1));
        }
        // Only after the join may this thread take over the result, which the run thread wrote.
        thread.join();
        return { std::move(result), Clock::now().timeIntervalSince(start) };
    }

    VirtualClock m_clock;
    RefPtr<HandedSource> m_source { make<HandedSource>() };
    RefPtr<StreetGeocoder> m_geocoder { make<StreetGeocoder>() };
};

TEST_F(LocationTaskTest, GetLocationWaitsForTheFixThenItsAddress)
{
    auto task = KPTask::newTask<KPTask_GetLocation>(1);
    task->setOut("here");
    EXPECT_EQ(task->attributedDescription()->string(), String("Get current geo location and assign it to here"));
    auto [found, seconds] = runGetLocation(task, [&] { m_source->deliver(53.54, 9.98); });
    ASSERT_EQ(found->outcome.result, KPTaskResult::Success);
    auto* here = found->variable("here").as<KPLocation>();
    ASSERT_TRUE(here);
    EXPECT_DOUBLE_EQ(here->latitude(), 53.54);
    ASSERT_TRUE(here->address());
    EXPECT_EQ(here->address()->street(), String("Kai 12"));
    // The clock moves in whole seconds, so this allows one step at most.
    EXPECT_LT(seconds, 1.5) << "the address came at once";

    // No address within five seconds: the fix alone.
    m_geocoder->answers = false;
    KPLocationManager::locationManager()->suspend();
    // Puts the first fix well into the past. The new one also has other coordinates, so a reused
    // fix would show in the latitude.
    Clock::advance(std::chrono::minutes(5));
    auto [bare, waited] = runGetLocation(task, [&] {
        m_source->deliver(53.60, 9.90);
        // The address of another location object is not the one waited for.
        auto other = KPLocation::locationWithLatitude(53.60, 9.90, Value(Clock::now()), 0);
        // It has the same coordinates and does carry an address, so only the identity of the
        // object tells it apart. If the task accepted it, the run would end early and the wait
        // checked below would be too short.
        other->setAddress(KPAddress::addressWithLabel(String(), "Elsewhere 1", "Kiel", String(), String(), String()));
        NotificationCenter::defaultCenter().post(KPLocation::addressNotification, Value(other));
    });
    ASSERT_EQ(bare->outcome.result, KPTaskResult::Success);
    EXPECT_DOUBLE_EQ(bare->variable("here").as<KPLocation>()->latitude(), 53.60);
    EXPECT_FALSE(bare->variable("here").as<KPLocation>()->address());
    // The margin of 1.01 covers one clock step of a second plus rounding.
    EXPECT_NEAR(waited, KPTask_GetLocation::addressTimeout, 1.01);
}

// The service keeps the last fix for hours; without a new one the task fails instead of giving it.
TEST_F(LocationTaskTest, GetLocationIgnoresAnOldFix)
{
    auto task = KPTask::newTask<KPTask_GetLocation>(1);
    task->setOut("here");
    // This run leaves the service with a fix, which is three hours old when the next run starts.
    auto [first, unused] = runGetLocation(task, [&] { m_source->deliver(53.54, 9.98); });
    ASSERT_EQ(first->outcome.result, KPTaskResult::Success);
    KPLocationManager::locationManager()->suspend();
    Clock::advance(std::chrono::hours(3));

    // No step, so the source starts but delivers nothing, and the run can end only by its timeout.
    auto [stale, seconds] = runGetLocation(task, nullptr);
    EXPECT_EQ(stale->outcome.result, KPTaskResult::Failed);
    EXPECT_EQ(stale->context->failMessage(), String("Unable to obtain current location"));
    // A failed run leaves its output variable unset, so the old position does not slip through
    // that way either.
    EXPECT_FALSE(stale->variable("here"));
    EXPECT_NEAR(seconds, KPTask_GetLocation::fixTimeout, 1.01);
}

TEST_F(LocationTaskTest, GetLocationPromptsForAName)
{
    auto task = KPTask::newTask<KPTask_GetLocation>(1);
    task->setOut("here");
    task->setPromptLocationName(true);
    // The answer is queued before the run starts, because the prompt comes up in the middle of it.
    // The typed text becomes the name of the location.
    scripted().answerPrompt(true, { "Office" });
    auto [named, unused] = runGetLocation(task, [&] { m_source->deliver(53.54, 9.98); });
    ASSERT_EQ(named->outcome.result, KPTaskResult::Success);
    EXPECT_EQ(named->variable("here").as<KPLocation>()->name(), String("Office"));
}

TEST_F(LocationTaskTest, ChooseLocation)
{
    auto choose = KPTask::newTask<KPTask_ChooseLocation>(1);
    choose->setIn("place");
    choose->setOut("chosen");
    EXPECT_EQ(choose->attributedDescription()->string(), String("Prompt to choose or change place location and assign it to chosen"));
    // A location in the input is taken as it is.
    auto given = runTasks({ setVariables({ { "place", Value("53.54,9.98") } }), choose });
    EXPECT_EQ(given->outcome.result, KPTaskResult::Success);
    // The run succeeds without a prompt and without writing the output variable.
    EXPECT_FALSE(given->variable("chosen"));

    auto& presenter = scripted();
    String title;
    presenter.answerScreen([&](ViewController& screen) {
        auto* picker = dynamic_cast<KPLocationViewController*>(&screen);
        if (!picker) {
            // The picker may be the presented screen itself or one of its direct children. The
            // conditional keeps the first match.
            for (auto child : screen.childViewControllers())
                picker = picker ? picker : dynamic_cast<KPLocationViewController*>(child.get());
        }
        ASSERT_TRUE(picker);
        title = picker->title();
        picker->doSave();
    });
    // The same input now opens the picker, with the given location as its starting point.
    choose->setAlwaysPrompt(true);
    auto confirmed = runOnThread([&] { return runTasks({ setVariables({ { "place", Value("53.54,9.98") } }), choose }); });
    EXPECT_EQ(confirmed->outcome.result, KPTaskResult::Success);
    // The title tells the two ways in apart: a location in the input is changed, while without one
    // a new location is chosen, as in the run below.
    EXPECT_EQ(title, String("Change Location"));
    ASSERT_TRUE(confirmed->variable("chosen").as<KPLocation>());
    EXPECT_NEAR(confirmed->variable("chosen").as<KPLocation>()->latitude(), 53.54, 1e-6);

    presenter.answerScreen([&](ViewController& screen) {
        auto* picker = dynamic_cast<KPLocationViewController*>(&screen);
        for (auto child : screen.childViewControllers())
            picker = picker ? picker : dynamic_cast<KPLocationViewController*>(child.get());
        ASSERT_TRUE(picker);
        title = picker->title();
        picker->doCancel();
    });
    // No variables are set this time, so the input is empty. Cancelling the picker ends the run as
    // cancelled, which is an outcome separate from a failure.
    auto cancelled = runOnThread([&] { return runTasks({ choose }); });
    EXPECT_EQ(cancelled->outcome.result, KPTaskResult::Cancelled);
    EXPECT_EQ(title, String("Choose Location"));
}

} // namespace
