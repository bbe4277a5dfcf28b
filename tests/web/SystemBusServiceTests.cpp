// Joining Wi-Fi networks and advertising a beacon through the system bus module, against stand-ins of
// NetworkManager and BlueZ on a private system bus (FakeSystemBus).
#include "FakeSystemBus.h"
#include "WebTestSupport.h"
#include "bluetooth/BeaconAdvertiser.h"
#include "loop/RunLoop.h"
#include "modules/ModuleLoader.h"
#include "net/SystemBusModule.h"
#include "net/WiFiConfiguration.h"
#include "serialization/JSONReader.h"
#include "tasks/textweb/KPTask_ConnectWiFiNetwork.h"
#include <atomic>
#include <optional>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

class SystemBusServices : public FlowTest {
protected:
    const SystemBusModule* systemBusModule()
    {
        String reason;
        const auto* module = loadModule<SystemBusModule>(&reason);
        EXPECT_TRUE(module) << reason.utf8();
        return module;
    }
    // What the fake services were asked.
    Value fakeState() { return JSONReader::read(bus.command("state")); }
    int64_t fakeCount(const char* key) { return fakeState().valueForKey(key).longLongValue(); }

    // Runs Connect to WiFi Network while a second thread plays NetworkManager's side: once the activation
    // has started and the task watches it, the connection comes up (or goes down, when `fails`). A task
    // that does not watch is answered after the wait's limit, by when it has ended. The password may name
    // the run variable "words".
    int64_t joinWhileTheNetworkComesUp(const char* name, const char* password, bool fails)
    {
        auto task = KPTask::newTask<KPTask_ConnectWiFiNetwork>(1);
        task->setName(name);
        task->setPassword(password);
        std::atomic<bool> started { false };
        std::thread network([&] {
            started = waitUntil([&] {
                Value state = fakeState();
                return state.valueForKey("activating").longLongValue() == 1 && state.valueForKey("watched").longLongValue() == 1;
            });
            bus.command(fails ? "fail" : "activate");
        });
        auto variables = Dictionary::create({ { Value(String("words")), Value(String("s3cret words")) } });
        auto action = webAction({ task });
        auto run = FlowTest::runOnThread([action, variables] { return FlowTest::run(action, variables.get()); });
        network.join();
        EXPECT_TRUE(started.load()) << "the activation of " << name << " was never watched";
        return lastResult(*run);
    }

    FakeSystemBus bus;
};

} // namespace

TEST_F(SystemBusServices, AJoinEndsOnceTheConnectionIsUpAndKeepsOneProfile)
{
    ASSERT_TRUE(bus.isReady());
    const auto* module = systemBusModule();
    ASSERT_TRUE(module);
    WiFiConfiguration::install(module->createWiFiConfiguration());

    // The activation starts, and only after that does the machine get onto the network.
    EXPECT_EQ(joinWhileTheNetworkComesUp("Home", "$(words)", false), 0);
    Value profiles = fakeState().valueForKey("profiles");
    ASSERT_EQ(profiles.asArray() ? profiles.asArray()->count() : 0u, 1u);
    Value security = profiles.asArray()->at(0).valueForKey("802-11-wireless-security");
    EXPECT_EQ(security.valueForKey("key-mgmt").description(), "wpa-psk");
    EXPECT_EQ(security.valueForKey("psk").description(), "s3cret words");

    // Joining it again, with a new password, brings the one saved profile up to date.
    bus.command("disconnect");
    EXPECT_EQ(joinWhileTheNetworkComesUp("Home", "new words", false), 0);
    Value state = fakeState();
    EXPECT_EQ(state.valueForKey("added").longLongValue(), 1);
    EXPECT_EQ(state.valueForKey("activations").longLongValue(), 2);
    Value profile = state.valueForKey("profiles").asArray()->at(0);
    EXPECT_EQ(profile.valueForKey("802-11-wireless-security").valueForKey("psk").description(), "new words");
    EXPECT_EQ(profile.valueForKey("connection").valueForKey("uuid").description(), "uuid-0");

    // Already on it: no activation at all.
    EXPECT_EQ(lastResult(*runTask([] {
        auto task = KPTask::newTask<KPTask_ConnectWiFiNetwork>(1);
        task->setName("Home");
        return task;
    }())), 0);
    EXPECT_EQ(fakeCount("activations"), 2);

    // A connection that goes down fails the task.
    EXPECT_EQ(joinWhileTheNetworkComesUp("Office", "", true), 1);
    WiFiConfiguration::install(nullptr);
}

TEST_F(SystemBusServices, BeaconCallsReturnBeforeBlueZAnswers)
{
    ASSERT_TRUE(bus.isReady());
    const auto* module = systemBusModule();
    ASSERT_TRUE(module);
    auto advertiser = module->createBeaconAdvertiser();
    std::atomic<int64_t> state { -1 };
    advertiser->open([&](int64_t reported) { state = reported; });
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return state.load() == BeaconAdvertiser::statePoweredOn; }));

    // BlueZ reads the advertisement and holds its answer: the call has returned all the same.
    std::optional<String> started;
    advertiser->startAdvertising({ String("39ED98FF-2900-441A-802F-9C398FC199D2"), 10, 1, String("Orvex") },
        [&](const String& error) { started = error; });
    ASSERT_TRUE(waitUntil([&] { return fakeCount("waiting") == 1; }));
    RunLoop::main().runOnce();
    EXPECT_FALSE(started.has_value());
    Value advertisement = fakeState().valueForKey("advertisements").asArray()->at(0);
    EXPECT_EQ(advertisement.valueForKey("LocalName").description(), "Orvex");
    EXPECT_EQ(advertisement.valueForKey("Type").description(), "broadcast");
    // Apple's company number, then the beacon: type, length, UUID, major 10, minor 1, power -59.
    EXPECT_EQ(advertisement.valueForKey("ManufacturerData").valueForKey("76").description(),
        "021539ed98ff2900441a802f9c398fc199d2000a0001c5");

    EXPECT_EQ(bus.command("answer"), "answered 1");
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return started.has_value(); }));
    EXPECT_TRUE(started->isNull()) << started->utf8();

    advertiser->stopAdvertising();
    EXPECT_TRUE(waitUntil([&] { return fakeCount("unregistered") == 1; }));
    EXPECT_EQ(bus.command("power-off"), "powered off");
    EXPECT_TRUE(runLoopUntil(RunLoop::main(), [&] { return state.load() == BeaconAdvertiser::statePoweredOff; }));
}
