/*
 * Covers how the network status is worked out and announced. Routing tables given as text yield
 * the interfaces that lead out, and a made-up device tree then decides which kind of link each one
 * is, so neither check depends on the machine's own network. The last two tests take a live
 * monitor through its life and an installed fake through its changes.
 */
#include "net/SystemNetworkMonitor.h"
#include "notify/NotificationCenter.h"
#include "notify/NotificationObserver.h"
#include "runtime/Dictionary.h"
#include "support/FakeNetworkMonitor.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

TEST(NetworkStatus, DefaultRoutesNameTheInterfacesThatReachOut)
{
    // Only the first eth0 line is a default route that is up: destination zero and flags 0003.
    // wlan0 also has destination zero, but its flags 0002 lack the lowest bit, which marks a route
    // as up.
    const char* ipv4 = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                       "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                       "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                       "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
                       "wlan0\t00000000\t0101A8C0\t0002\t0\t0\t600\t00000000\t0\t0\t0\n";
    // wwan0 has a default route only in this table, so it shows that both are read. eth0 has one
    // in each and is still named once.
    const char* ipv6 = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                       "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wwan0\n"
                       "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                       "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n"
                       "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                       "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n"
                       "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                       "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n";
    // A route that is not up (wlan0), a network route (docker0) and the loopback's unreachable route
    // reach nothing.
    EXPECT_EQ(SystemNetworkMonitor::defaultRouteInterfaces(ipv4, ipv6), (std::vector<std::string> { "eth0", "wwan0" }));
    EXPECT_TRUE(SystemNetworkMonitor::defaultRouteInterfaces("", "").empty());
}

TEST(NetworkStatus, AnInterfaceCountsByItsKindOfLink)
{
    OrvexTest::TemporaryDirectory sysfs;
    // The marker is a folder inside the device's own. A null marker makes none, leaving the uevent
    // text as the only hint.
    auto device = [&](const char* name, const char* marker, const char* uevent) {
        std::filesystem::create_directories(sysfs.path() / name);
        if (marker)
            std::filesystem::create_directories(sysfs.path() / name / marker);
        std::ofstream(sysfs.path() / name / "uevent") << uevent;
    };
    device("wlp2s0", "wireless", "DEVTYPE=wlan\nINTERFACE=wlp2s0\n");
    // Has no DEVTYPE, so only the phy80211 folder marks it as wireless.
    device("wlx00", "phy80211", "INTERFACE=wlx00\n");
    device("cdc0", nullptr, "DEVTYPE=wwan\nINTERFACE=cdc0\n");
    device("enp3s0", nullptr, "INTERFACE=enp3s0\n");
    // wwan1 has no folder in the tree and is known as cellular by its name alone, whereas cdc0
    // needs its DEVTYPE. The wired enp3s0 counts as reachable via WiFi.
    struct Case {
        const char* name;
        int64_t kind;
    } cases[] = {
        { "wlp2s0", NetworkMonitor::reachableViaWiFi },
        { "wlx00", NetworkMonitor::reachableViaWiFi },
        { "cdc0", NetworkMonitor::reachableViaCellular },
        { "wwan1", NetworkMonitor::reachableViaCellular },
        { "enp3s0", NetworkMonitor::reachableViaWiFi },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemNetworkMonitor::linkKindOfInterface(c.name, sysfs.path().string()), c.kind) << c.name;
}

TEST(NetworkStatus, TheSystemsMonitorAnswersAtOnceAndStopsWithItsOwner)
{
    auto monitor = make<SystemNetworkMonitor>();
    // The state of the machine running the test is unknown, so only the range of the answer is
    // checked.
    int64_t status = monitor->status();
    EXPECT_GE(status, NetworkMonitor::notReachable);
    EXPECT_LE(status, NetworkMonitor::reachableViaWiFi);
    // Lets go of the monitor inside the test, so that a fault in stopping it shows up here.
    monitor = nullptr;
}

TEST(NetworkStatus, AnInstalledMonitorAnswersForTheProcessAndPostsItsChanges)
{
    OrvexTest::ScopedNetworkMonitor network(NetworkMonitor::reachableViaWiFi);
    EXPECT_EQ(NetworkMonitor::current(), RefPtr<NetworkMonitor>(network.monitor));
    std::vector<int64_t> posted;
    // Declared after `posted`, the observer is destroyed first, so the list it writes to is still
    // there for as long as it is held.
    auto observer = NotificationCenter::defaultCenter().addObserver(NetworkMonitor::statusDidChangeNotification,
        [&](const Notification& notification) { posted.push_back(notification.userInfo()->get("status").longLongValue()); });
    network.monitor->setStatus(NetworkMonitor::notReachable);
    // Repeats the status already set and posts nothing: three calls give two posts, 0 and then 1.
    network.monitor->setStatus(NetworkMonitor::notReachable);
    network.monitor->setStatus(NetworkMonitor::reachableViaCellular);
    EXPECT_EQ(posted, (std::vector<int64_t> { 0, 1 }));
}
