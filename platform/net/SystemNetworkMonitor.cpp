/*
 * Works out the network status from the kernel's routing tables, the interfaces that are running
 * and what sysfs says of them, and watches for changes. The constructor takes a first status,
 * subscribes a netlink socket to link, address and route changes and starts a thread. That thread
 * waits for a burst of changes to end, takes the status again and posts it if it differs from the
 * last. A question from a caller does not go through the thread: it reads the system afresh.
 */
#include "net/SystemNetworkMonitor.h"

#include "loop/Thread.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {

namespace {

// How long routing changes may go on before the status is taken again (a link coming up brings an
// address, then routes, in a burst).
constexpr int networkSettleMilliseconds = 200;

// Reads to the end of the stream, because files under /proc report no useful size. A file that
// cannot be opened gives an empty text, hence no routes.
std::string readWholeFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool pathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool isAllZeros(std::string_view hex)
{
    return !hex.empty() && std::all_of(hex.begin(), hex.end(), [](char c) { return c == '0'; });
}

// Text without a hexadecimal number, or with one too large, leaves 0, so such flags count as a
// route that is not up.
unsigned parseHex(std::string_view hex)
{
    unsigned value = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    return value;
}

// A run of blanks separates once. The fields are views into the line and hold only as long as its
// text does.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t position = 0;
    while (position < line.size()) {
        size_t start = line.find_first_not_of(" \t", position);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        position = end;
    }
    return fields;
}

// The last line needs no newline, and a closing newline adds no empty line after it.
template<typename Body> void forEachLine(std::string_view text, Body&& body)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        body(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Interfaces that are up with a working link, by name.
std::vector<std::string> runningInterfaces()
{
    std::vector<std::string> names;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return names;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || (entry->ifa_flags & (IFF_UP | IFF_RUNNING)) != (IFF_UP | IFF_RUNNING)
            || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        // getifaddrs lists an interface once per address, so a name can come up several times.
        if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
            names.emplace_back(entry->ifa_name);
    }
    ::freeifaddrs(list);
    return names;
}

// An interface counts only if it has a default route and is running. The largest kind wins, which
// relies on the order of the constants: with wwan0 (1) and eth0 (2) both usable the answer is 2,
// and with none it stays 0.
int64_t currentNetworkStatus()
{
    std::vector<std::string> routed = SystemNetworkMonitor::defaultRouteInterfaces(
        readWholeFile("/proc/net/route"), readWholeFile("/proc/net/ipv6_route"));
    std::vector<std::string> running = runningInterfaces();
    int64_t best = NetworkMonitor::notReachable;
    for (const auto& name : routed) {
        if (std::find(running.begin(), running.end(), name) != running.end())
            best = std::max(best, SystemNetworkMonitor::linkKindOfInterface(name));
    }
    return best;
}

} // namespace

// Shared by the monitor and its thread; the descriptors are closed when the last of the two lets
// go.
struct SystemNetworkMonitor::State {
    int netlink { -1 };
    int wake { -1 };
    std::atomic<int64_t> lastPosted { -1 };

    ~State()
    {
        if (netlink >= 0)
            ::close(netlink);
        if (wake >= 0)
            ::close(wake);
    }

    // Empties the socket; answers NO when it failed for good.
    bool drain()
    {
        // The messages themselves are thrown away: that one came is enough, as the status is read
        // from the system again.
        char buffer[8192];
        for (;;) {
            ssize_t length = ::recv(netlink, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (length > 0)
                continue;
            if (length < 0 && errno == ENOBUFS)
                continue; // Messages were dropped; the status is taken again anyway.
            // EAGAIN is the usual end, an empty socket. After EINTR messages may remain, and the
            // next poll reports them.
            return length == 0 || errno == EAGAIN || errno == EINTR;
        }
    }

    // Sleeps without limit until a change arrives, then until 200 ms pass without another. Changes
    // at 0, 150 and 300 ms thus lead to one reading, at about 500 ms.
    void run()
    {
        bool pending = false;
        for (;;) {
            pollfd descriptors[2] = { { wake, POLLIN, 0 }, { netlink, POLLIN, 0 } };
            int ready = ::poll(descriptors, 2, pending ? networkSettleMilliseconds : -1);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Looked at first, so that the destructor need not wait for a burst to settle. Nothing
            // reads the eventfd, so it stays raised.
            if (descriptors[0].revents)
                return;
            if (ready == 0) {
                pending = false;
                int64_t status = currentNetworkStatus();
                // A link that drops and returns within one burst gives the same status and posts
                // nothing.
                if (lastPosted.exchange(status) != status)
                    NetworkMonitor::postStatusChange(status);
                continue;
            }
            if (descriptors[1].revents) {
                if (!drain())
                    return;
                pending = true;
            }
        }
    }
};

SystemNetworkMonitor::SystemNetworkMonitor()
    : m_state(std::make_shared<State>())
{
    // Set before the thread starts, so that its first reading posts only a real change.
    m_state->lastPosted = currentNetworkStatus();
    m_state->netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    m_state->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_state->netlink < 0 || m_state->wake < 0)
        return;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_state->netlink, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return;
    m_thread = std::make_unique<Thread>("orvex.networkMonitor", [state = m_state] { state->run(); });
}

SystemNetworkMonitor::~SystemNetworkMonitor()
{
    // There is no thread when the socket, the eventfd or the bind failed; status() still answers
    // then, but no changes are posted.
    if (m_thread) {
        uint64_t one = 1;
        (void)!::write(m_state->wake, &one, sizeof(one));
        m_thread->join();
    }
}

int64_t SystemNetworkMonitor::status()
{
    return currentNetworkStatus();
}

// Names each interface with a default route that is up, once, leaving out loopback. In "eth0
// 00000000 0102A8C0 0003 0 0 100 00000000" destination and mask are all zeros and flags 0003
// contain bit 0x1, so eth0 is added. The names are copied, so the result outlives the texts.
std::vector<std::string> SystemNetworkMonitor::defaultRouteInterfaces(std::string_view ipv4Routes, std::string_view ipv6Routes)
{
    constexpr unsigned routeUp = 0x1;
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        if (name != "lo" && std::find(names.begin(), names.end(), name) == names.end())
            names.emplace_back(name);
    };
    // "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", a header line first.
    forEachLine(ipv4Routes, [&](std::string_view line) {
        auto fields = fieldsOf(line);
        if (fields.size() >= 8 && fields[0] != "Iface" && isAllZeros(fields[1]) && isAllZeros(fields[7])
            && (parseHex(fields[3]) & routeUp))
            add(fields[0]);
    });
    // "destination prefix-length source prefix-length next-hop metric refcount use flags device".
    forEachLine(ipv6Routes, [&](std::string_view line) {
        auto fields = fieldsOf(line);
        if (fields.size() >= 10 && isAllZeros(fields[0]) && isAllZeros(fields[1]) && (parseHex(fields[8]) & routeUp))
            add(fields[9]);
    });
    return names;
}

// Wireless entries in sysfs decide first, then the device type in uevent, then the name. Whatever
// matches none of them, such as a wired card, is answered as reachableViaWiFi.
int64_t SystemNetworkMonitor::linkKindOfInterface(const std::string& name, const std::string& sysfs)
{
    std::string folder = sysfs + "/" + name;
    if (pathExists(folder + "/wireless") || pathExists(folder + "/phy80211"))
        return reachableViaWiFi;
    std::ifstream events(folder + "/uevent");
    for (std::string line; std::getline(events, line);) {
        if (line == "DEVTYPE=wwan")
            return reachableViaCellular;
    }
    if (name.starts_with("wwan"))
        return reachableViaCellular;
    return reachableViaWiFi;
}

} // namespace Orvex
