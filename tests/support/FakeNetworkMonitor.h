#pragma once

#include "net/NetworkMonitor.h"
#include <atomic>

namespace OrvexTest {

// A network status that the test sets; a change is posted as the system's monitor posts it.
class FakeNetworkMonitor final : public Orvex::NetworkMonitor {
public:
    explicit FakeNetworkMonitor(int64_t status) : m_status(status) { }
    int64_t status() override { return m_status.load(); }
    void setStatus(int64_t status)
    {
        if (m_status.exchange(status) != status)
            postStatusChange(status);
    }

private:
    std::atomic<int64_t> m_status;
};

// Installs a fake monitor for the scope of a test and puts the system's back.
class ScopedNetworkMonitor {
public:
    explicit ScopedNetworkMonitor(int64_t status) : monitor(Orvex::make<FakeNetworkMonitor>(status))
    {
        Orvex::NetworkMonitor::install(monitor);
    }
    ~ScopedNetworkMonitor() { Orvex::NetworkMonitor::install(nullptr); }
    Orvex::RefPtr<FakeNetworkMonitor> monitor;
};

} // namespace OrvexTest
