/*
 * Runs the tasks that deal with the device (network status, Wi-Fi joining, system information and
 * beacon advertising) and checks their result codes, output variables and requests to the
 * services. Fakes are installed as the current service before a run and taken out with
 * install(nullptr) afterwards, while battery readings come from a temporary directory. The fakes
 * answer from a thread of their own or through the main loop, so the tasks have to wait for them.
 * The last test uses no fakes and points the system bus at a socket that does not exist, to check
 * how the real services fail.
 */
#include "WebTestSupport.h"
#include "support/FakeNetworkMonitor.h"
#include "bluetooth/BeaconAdvertiser.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "net/WiFiConfiguration.h"
#include "tasks/textweb/KPTask_IBeacon.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"
#include "support/ScopedEnvironment.h"
#include <atomic>
#include <mutex>
#include <thread>
#include "runtime/Array.h"
#include "engine/KPTasks.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/textweb/KPTask_ConnectWiFiNetwork.h"
#include "tasks/textweb/KPTask_NetworkStatus.h"
#include "tasks/textweb/KPTask_SystemInformation.h"
#include "utilities/KPSystemInformation.h"
#include <fstream>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using DeviceTasks = FlowTest;

TEST_F(DeviceTasks, NetworkStatusNamesTheLink)
{
    struct Case {
        int64_t monitor;
        int64_t expected;
    };
    for (const Case& test : { Case { NetworkMonitor::notReachable, 0 }, Case { NetworkMonitor::reachableViaWiFi, 1 },
             Case { NetworkMonitor::reachableViaCellular, 2 } }) {
        // The monitor is scoped to one pass of the loop, so each case starts after the previous
        // monitor is gone.
        ScopedNetworkMonitor monitor(test.monitor);
        auto task = KPTask::newTask<KPTask_NetworkStatus>(1);
        task->setLocalOutVariable("status");
        auto run = runTask(task);
        EXPECT_EQ(lastResult(*run), 0);
        EXPECT_EQ(run->variable("status").longLongValue(), test.expected) << test.monitor;
    }
    // The editor keeps a SWITCH after the task with a case for each answer.
    auto task = KPTask::newTask<KPTask_NetworkStatus>(1);
    task->setLocalOutVariable("status");
    EXPECT_TRUE(task->needAddSwitchToHandleResult());
    // The task needs an action around it, since the switch is added to the action's list of tasks.
    auto action = webAction({ task });
    EXPECT_TRUE(task->updateOrCreateRelatedTasks());
    auto tasks = action->runtimeTasks()->tasks();
    ASSERT_EQ(tasks->count(), 2u);
    // The switch sits directly behind the task and reads the variable the task writes, which is
    // how an answer such as 1 reaches the "WiFi" case.
    auto* made = tasks->items()[1].as<KPTask_Switch>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->localInVariable(), "status");
    std::vector<String> cases;
    for (const auto& member : made->cases())
        cases.push_back(member->expression() + "|" + member->comment());
    EXPECT_EQ(cases, (std::vector<String> { "0|OFF", "1|WiFi", "2|Cell" }));
    // The first call reported a change because it added the switch. With the switch in place there
    // is nothing to do, and turning the option off reports no change either.
    EXPECT_FALSE(task->updateOrCreateRelatedTasks());
    task->setNeedAddSwitchToHandleResult(false);
    EXPECT_FALSE(task->updateOrCreateRelatedTasks());
}

// A Wi-Fi service that records what it is asked and answers with the code the test sets, from a thread
// of its own once the join is over, as a real one does: a task that looked before the answer would find
// the machine on no network.
class FakeWiFi final : public WiFiConfiguration {
public:
    // The threads use this object's members, and destroying a thread that is still joinable ends
    // the process, so each one is joined first.
    ~FakeWiFi() override
    {
        for (auto& joining : m_joins)
            joining.join();
    }
    void apply(const Network& network, Completion completion) override
    {
        applied.push_back(network);
        // The code is copied before the thread starts, so a test may set the next answer without
        // changing a join under way.
        int64_t code = answer;
        m_joins.emplace_back([this, network, code, completion] {
            if (code == 0) {
                // The lock covers only the name and is released before the completion runs. A
                // completion that asks for currentNetworkNames would otherwise block on the same
                // mutex.
                std::lock_guard lock(m_lock);
                // The name is in place before the completion is called, and only a join with code
                // 0 changes it; after any other code the earlier network is still reported.
                m_joined = network.name;
            }
            completion(code, code ? String("refused") : String());
        });
    }
    std::vector<String> currentNetworkNames() override
    {
        std::lock_guard lock(m_lock);
        return m_joined.isEmpty() ? std::vector<String> {} : std::vector<String> { m_joined };
    }

    int64_t answer { 0 };
    std::vector<Network> applied;

private:
    std::mutex m_lock;
    String m_joined;
    std::vector<std::thread> m_joins;
};

TEST_F(DeviceTasks, ConnectWiFiJoinsByNameOrInput)
{
    auto wifi = make<FakeWiFi>();
    WiFiConfiguration::install(wifi);
    // Runs one join with the given settings and answers the task's result; input is what the task
    // finds in its "network" variable.
    auto connect = [&](const char* name, const char* password, const Value& input) {
        auto task = KPTask::newTask<KPTask_ConnectWiFiNetwork>(1);
        task->setName(name);
        task->setPassword(password);
        task->setLocalInVariable("network");
        auto variables = Dictionary::create();
        variables->set("network", input);
        return lastResult(*runTask(task, variables));
    };

    // With an empty name the network comes from the input variable, here "Cafe".
    EXPECT_EQ(connect("", "", Value("Cafe")), 0);
    ASSERT_EQ(wifi->applied.size(), 1u);
    EXPECT_EQ(wifi->applied[0].name, "Cafe");
    EXPECT_TRUE(wifi->applied[0].passphrase.isEmpty());

    EXPECT_EQ(connect("Home", "secret words", Value()), 0);
    EXPECT_EQ(wifi->applied[1].passphrase, "secret words");
    // The password's macros are expanded, also once it lives in the secret store.
    EXPECT_EQ(connect("Home", "$(network) key", Value("Cafe")), 0);
    // The macro takes the variable's value, so "$(network) key" with the input "Cafe" becomes
    // "Cafe key". The name set on the task is still "Home", as a set name does not need the input.
    EXPECT_EQ(wifi->applied[2].passphrase, "Cafe key");

    // Already on the network (13) is success; other errors and a join that did not take fail.
    wifi->answer = WiFiConfiguration::alreadyAssociated;
    // For this code the fake stores no name, but it still reports "Home" from the joins before.
    EXPECT_EQ(connect("Home", "", Value()), 0);
    wifi->answer = 7;
    EXPECT_EQ(connect("Office", "", Value()), 1);
    // Neither a name nor an input: the task fails before it asks the service, which is why six
    // calls leave five requests.
    EXPECT_EQ(connect("", "", Value()), 1);
    EXPECT_EQ(wifi->applied.size(), 5u);

    // The password never stays in the record.
    auto task = KPTask::newTask<KPTask_ConnectWiFiNetwork>(1);
    task->setPassword("secret words");
    // The record has to leave out the text, while the task itself can still resolve it.
    EXPECT_FALSE(task->store(Value())->get("password").description().contains("secret"));
    EXPECT_EQ(task->resolvedPassword(), "secret words");
    WiFiConfiguration::install(nullptr);

    // Without a service, joining is unavailable.
    EXPECT_EQ(connect("Home", "", Value()), 1);
}

TEST_F(DeviceTasks, SystemInformationKeepsItsBatterySnapshot)
{
    TemporaryDirectory sys;
    // Writes one line to each named file of a supply. A later call replaces only the files it
    // names, so BAT0 keeps its type when just capacity and status change.
    auto supply = [&](const char* name, std::initializer_list<std::pair<const char*, const char*>> files) {
        auto folder = sys.path() / "class/power_supply" / name;
        std::filesystem::create_directories(folder);
        for (const auto& [file, text] : files)
            std::ofstream(folder / file) << text << "\n";
    };
    supply("AC", { { "type", "Mains" }, { "online", "0" } });
    supply("BAT0", { { "type", "Battery" }, { "capacity", "73" }, { "status", "Discharging" } });
    ScopedEnvironment root("ORVEX_SYSFS_ROOT", sys.path().string());

    auto task = KPTask::newTask<KPTask_SystemInformation>(1);
    task->setLocalOutVariable("info");
    auto run = runTask(task);
    EXPECT_EQ(lastResult(*run), 0);
    auto* info = run->variable("info").as<KPSystemInformation>();
    ASSERT_TRUE(info);
    // The capacity file holds percent and the level is a fraction: 73 becomes 0.73.
    EXPECT_FLOAT_EQ(info->batteryLevel(), 0.73f);
    EXPECT_FALSE(info->pluggedIn());
    EXPECT_FALSE(info->charging());

    // The battery changes; the snapshot does not.
    supply("BAT0", { { "capacity", "100" }, { "status", "Full" } });
    // Reading by key has to give the kept value too, not a fresh look at the files.
    EXPECT_FLOAT_EQ(Value(info).valueForKey("batteryLevel").doubleValue(), 0.73);
    KPSystemInformation now;
    EXPECT_FLOAT_EQ(now.batteryLevel(), 1.0f);
    EXPECT_TRUE(now.fullyCharged());
    // The mains supply still says 0 here, so a full battery alone is enough to count as plugged
    // in.
    EXPECT_TRUE(now.pluggedIn());
    EXPECT_GT(now.processorCount(), 0);
    EXPECT_GT(now.totalMemory(), 0);
    EXPECT_FALSE(now.systemName().isEmpty());

    supply("AC", { { "online", "1" } });
    std::filesystem::remove_all(sys.path() / "class/power_supply/BAT0");
    KPSystemInformation desktop;
    // Without a battery folder the level is -1, which cannot be mistaken for an empty battery at
    // 0. Plugged in now rests on the mains supply, set to 1 above.
    EXPECT_EQ(desktop.batteryLevel(), -1.0f);
    EXPECT_TRUE(desktop.pluggedIn());
}

// An adapter in the state the test sets, recording what it advertises.
class FakeAdvertiser final : public BeaconAdvertiser {
public:
    explicit FakeAdvertiser(int64_t state) : state(state) { }
    void open(StateHandler handler) override
    {
        // The state is copied when open is called, and the handler runs from the main loop after
        // open has returned, so callers cannot count on an immediate answer.
        RunLoop::main().post([handler, state = state] { handler(state); });
    }
    void startAdvertising(const Beacon& beacon, StartCompletion completion) override
    {
        started.push_back(beacon);
        RunLoop::main().post([completion] { completion(String()); });
    }
    void stopAdvertising() override { ++stopped; }

    int64_t state;
    std::vector<Beacon> started;
    int stopped { 0 };
};

TEST_F(DeviceTasks, IBeaconAdvertisesWhileTheCardIsUp)
{
    auto advertiser = make<FakeAdvertiser>(BeaconAdvertiser::statePoweredOn);
    BeaconAdvertiser::install(advertiser);
    auto& presenter = scripted();
    // The answer is set before the run, because runOnThread comes back only when the task is over
    // and the card has to be answered in between.
    presenter.answerPrompt(true);
    auto done = FlowTest::runOnThread(webAction({ KPTask::newTask<KPTask_IBeacon>(1) }));
    EXPECT_EQ(lastResult(*done), 0);
    ASSERT_EQ(advertiser->started.size(), 1u);
    EXPECT_EQ(advertiser->started[0].proximityUUID, "39ED98FF-2900-441A-802F-9C398FC199D2");
    EXPECT_EQ(advertiser->started[0].major, 10);
    EXPECT_EQ(advertiser->started[0].minor, 1);
    EXPECT_EQ(advertiser->started[0].localName, "Orvex");
    // Each run that starts advertising must also stop it once, whether the card is confirmed (0)
    // or cancelled (2); hence 2 after the second run.
    EXPECT_EQ(advertiser->stopped, 1);

    presenter.answerPrompt(false);
    auto cancelled = FlowTest::runOnThread(webAction({ KPTask::newTask<KPTask_IBeacon>(1) }));
    EXPECT_EQ(lastResult(*cancelled), 2);
    EXPECT_EQ(advertiser->stopped, 2);

    // Bluetooth off: the message, and once it is dismissed the card closes with 1.
    for (int64_t state : { BeaconAdvertiser::statePoweredOff, BeaconAdvertiser::stateUnsupported }) {
        advertiser->state = state;
        // The presenter keeps earlier alerts, so the wait below looks for the count to grow rather
        // than for any alert at all.
        size_t alertsBefore = presenter.presentedAlerts().size();
        std::unique_ptr<RunResult> failed;
        std::atomic<bool> finished { false };
        // The task blocks its own thread until the card closes. This test has to act in the middle
        // of the run, so it starts the thread itself and serves the main loop here.
        Thread thread("orvex.ActionPerformer", [&] {
            failed = FlowTest::run(webAction({ KPTask::newTask<KPTask_IBeacon>(1) }));
            // The result is stored before the flag is raised, and the test reads it only after
            // joining the thread. The wake makes a waiting main loop look at the flag again.
            finished = true;
            RunLoop::main().wake();
        });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return presenter.presentedAlerts().size() > alertsBefore; }, std::chrono::seconds(10)));
        auto alert = presenter.lastAlert();
        EXPECT_EQ(alert->message(), state == BeaconAdvertiser::statePoweredOff ? "Unable to start iBeacon: Bluetooth is turned OFF"
                                                                             : "Unable to start iBeacon: Unsupported device.");
        alert->selectAction(*alert->actions().front());
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return finished.load(); }, std::chrono::seconds(10)));
        thread.join();
        EXPECT_EQ(lastResult(*failed), 1);
    }
    // Still the two starts from the confirmed and cancelled runs: with Bluetooth off or
    // unsupported, nothing was advertised.
    EXPECT_EQ(advertiser->started.size(), 2u);
    BeaconAdvertiser::install(nullptr);
}

// The machine's own services, reached over the system bus: where the bus cannot be reached (as on CI),
// joining fails with a message that says so and the machine counts as unsupported for advertising.
TEST_F(DeviceTasks, SystemServicesWithoutTheSystemBusSayWhy)
{
    // Set before the services are used, so that they meet the missing socket and not a bus the
    // machine may really have.
    ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvex-test-bus");
    WiFiConfiguration::install(nullptr);
    BeaconAdvertiser::install(nullptr);
    int64_t code = 0;
    String message;
    WiFiConfiguration::current()->apply({ String("Home"), String("secret"), false }, [&](int64_t errorCode, const String& text) {
        code = errorCode;
        message = text;
    });
    // No loop is served between the call and this check, so the failure has to be reported before
    // apply returns.
    EXPECT_EQ(code, WiFiConfiguration::unavailable);
    EXPECT_TRUE(message.startsWith("Joining Wi-Fi networks needs the system bus, which cannot be reached: ")) << message.utf8();
    // The passphrase from the request must not turn up in the message; -1 means not found.
    EXPECT_EQ(message.find("secret"), -1);
    EXPECT_TRUE(WiFiConfiguration::current()->currentNetworkNames().empty());

    // -1 stands for no answer yet, which lets the wait below tell silence from a reported state.
    std::atomic<int64_t> state { -1 };
    BeaconAdvertiser::current()->open([&](int64_t reported) { state = reported; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return state.load() != -1; }, std::chrono::seconds(10)));
    EXPECT_EQ(state.load(), BeaconAdvertiser::stateUnsupported);
    String error;
    BeaconAdvertiser::current()->startAdvertising({ String("39ED98FF-2900-441A-802F-9C398FC199D2"), 1, 2, String("Orvex") },
        [&](const String& reported) { error = reported; });
    // The string starts out null, so any reported text, even an empty one, ends the wait.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !error.isNull(); }, std::chrono::seconds(10)));
    EXPECT_EQ(error, "Bluetooth LE advertising needs BlueZ with an adapter that advertises, and there is none on this machine.");
}

} // namespace
