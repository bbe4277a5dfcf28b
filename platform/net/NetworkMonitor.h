#pragma once

#include "core/RefCounted.h"
#include "core/RefPtr.h"
#include <cstdint>

namespace Orvex {

// How the machine reaches the internet ("reachability"): 0 not at all, 1 over a cellular (metered) link,
// 2 over Wi-Fi or a wire. The process's monitor is the system's unless a program or test installs
// another; a monitor posts `statusDidChangeNotification` on the default centre, with the new status as
// "status" in its user info, whenever the status it answers changes. Any thread may ask.
class NetworkMonitor : public RefCounted<NetworkMonitor> {
public:
    static constexpr int64_t notReachable = 0;
    static constexpr int64_t reachableViaCellular = 1;
    static constexpr int64_t reachableViaWiFi = 2;
    static constexpr const char* statusDidChangeNotification = "OrvexNetworkStatusDidChange";

    virtual ~NetworkMonitor() = default;
    virtual int64_t status() = 0;

    // The installed monitor, else the system's, made (and watching) from the first call on.
    static RefPtr<NetworkMonitor> current();
    // Null goes back to the system's monitor.
    static void install(RefPtr<NetworkMonitor>);

protected:
    static void postStatusChange(int64_t status);
};

} // namespace Orvex
