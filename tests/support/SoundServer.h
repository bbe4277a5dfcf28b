#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <string>
#include <sys/types.h>

namespace OrvexTest {

// A PulseAudio daemon of the test's own, in a folder of its own, with one null sink whose monitor is
// the default source: what is played on it can be recorded back. While the object lives the process's
// sound clients reach it ($PULSE_SERVER); it is stopped with the object, or with the test process when
// that ends first. `failure()` says why it could not start (empty when it runs).
class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    const std::string& failure() const { return m_failure; }

private:
    TemporaryDirectory m_folder;
    pid_t m_pid { -1 };
    std::string m_failure;
    ScopedEnvironment m_server;
};

} // namespace OrvexTest
