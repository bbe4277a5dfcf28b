#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <string>
#include <sys/types.h>

namespace OrvexTest {

// A private system bus for one test: a dbus-daemon of its own, with DBUS_SYSTEM_BUS_ADDRESS pointed at
// it, and tests/web/fake-system-services.py on it, standing in for NetworkManager and BlueZ. Nothing
// reaches the machine's own bus. The fake takes the commands its script names, one at a time.
class FakeSystemBus {
public:
    FakeSystemBus();
    ~FakeSystemBus();
    FakeSystemBus(const FakeSystemBus&) = delete;
    FakeSystemBus& operator=(const FakeSystemBus&) = delete;

    // Whether the bus and the fake services are up.
    bool isReady() const { return m_ready; }
    // Sends a command and answers the fake's line; empty when none came in time. Any thread, one at a
    // time.
    std::string command(const std::string& line);

private:
    std::string readLine();

    TemporaryDirectory m_folder;
    ScopedEnvironment m_environment;
    pid_t m_daemon { -1 };
    pid_t m_fake { -1 };
    int m_toFake { -1 };
    int m_fromFake { -1 };
    std::string m_pending;
    bool m_ready { false };
};

} // namespace OrvexTest
