#pragma once

#include <string>
#include <sys/types.h>

namespace OrvexTest {

// An X server in memory (Xvfb) on a display number of its own, stopped with the object. The name is
// empty when it could not start; tests then skip.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_display; }

private:
    pid_t m_pid { -1 };
    std::string m_display;
};

// A left click at a point of the window (in points) as the display delivers it: pressed and released.
void pushMouseClick(double x, double y, double scale);

} // namespace OrvexTest
