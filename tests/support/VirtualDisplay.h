#pragma once

#include "core/RefPtr.h"
#include <functional>
#include <string>
#include <sys/types.h>

namespace Orvex {
class View;
class WindowPresenter;
}

namespace OrvexTest {

// An X server in memory (Xvfb) on a display number of its own, stopped with the object, or with the
// test process when that ends first. `name()` is empty when Xvfb could not start.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return m_display; }
    // Leaves the server running until the process ends: a library that keeps its connection to the
    // display (GTK) aborts when the server goes away under it.
    void keepUntilExit() { m_pid = -1; }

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
// A click at the centre of a shown view.
void clickCentre(const Orvex::WindowPresenter&, Orvex::View&);
// Serves the window and the main loop as the host does, until the condition holds or 5 s passed.
bool serveWindowUntil(Orvex::WindowPresenter&, const std::function<bool()>& condition);

} // namespace OrvexTest
