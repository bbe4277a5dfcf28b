#pragma once

#include "core/RefPtr.h"
#include <string>
#include <sys/types.h>

namespace Orvex {
class WindowPresenter;
}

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

// A window presenter on a virtual display of its own, installed as the process's presenter while the
// object lives. Without Xvfb `isAvailable` is false and the test skips; without a presenter (SDL could
// not open the display) `presenter` is null.
class VirtualDisplayPresenter {
public:
    VirtualDisplayPresenter();
    ~VirtualDisplayPresenter();

    bool isAvailable() const { return !m_display.name().empty(); }
    const Orvex::RefPtr<Orvex::WindowPresenter>& presenter() const { return m_presenter; }

private:
    VirtualDisplay m_display;
    Orvex::RefPtr<Orvex::WindowPresenter> m_presenter;
};

// A left click at a point of the window (in points) as the display delivers it: pressed and released.
void pushMouseClick(double x, double y, double scale);

} // namespace OrvexTest
