#pragma once

#include "net/NetworkMonitor.h"
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvex {

class Thread;

// The network status of this machine: the best link among the interfaces that are up and carry a
// default route (IPv4 or IPv6): a wireless interface counts as Wi-Fi, a mobile-broadband one as cellular,
// any other (a wire, a container's link) like Wi-Fi. Routing changes reach it through a netlink socket,
// watched on a thread of its own from its making on, and are posted once they have settled.
class SystemNetworkMonitor final : public NetworkMonitor {
public:
    SystemNetworkMonitor();
    ~SystemNetworkMonitor() override;

    int64_t status() override;

    // The interfaces of the default routes in the kernel's route tables (the text of /proc/net/route and
    // /proc/net/ipv6_route), without duplicates; routes that are down or point at the loopback are left out.
    static std::vector<std::string> defaultRouteInterfaces(std::string_view ipv4Routes, std::string_view ipv6Routes);
    // The kind of link of one interface, by what the kernel says of it (`/sys/class/net/<name>`).
    static int64_t linkKindOfInterface(const std::string& name, const std::string& sysfs = "/sys/class/net");

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<Thread> m_thread;
};

} // namespace Orvex
