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

// An X server in memory (Xvfb) on a display number the server picks and tells through a pipe
// (-displayfd), so that a test never talks to a server it did not start; stopped with the object, or with
// the test process when that ends first. `name()` is empty when Xvfb could not start.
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

// Starts one Xvfb for the whole process at the first call, kept until the process ends (GTK keeps its
// display connection), and points $DISPLAY at it; without Xvfb $DISPLAY stays as it was.
void useProcessVirtualDisplay();

// Whether a test that needs a display must fail without one instead of skipping: $ORVEX_REQUIRE_DISPLAY,
// which the test command (ctest) sets, since the machines it runs on have Xvfb and the web module.
bool displayRequired();

// A window presenter on a virtual display of its own, installed as the process's presenter while the
// object lives. Without Xvfb `isAvailable` is false and the test ends through
// ORVEX_DISPLAY_UNAVAILABLE; without a presenter (SDL could not open the display) `presenter` is null.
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
// For a thread that plays a person at the window while the main thread runs the host: the condition is
// read on the main loop until it holds or 10 s passed.
bool waitOnMainUntil(const std::function<bool()>& condition);
// From such a thread: a click at the centre of a view of the window the current presenter shows.
void clickOnMain(Orvex::View&);
// From such a thread: the display's pointer moved to the point of that window (in points) and a file
// let go there, as a file manager drops it; false when the pointer did not get there.
bool dropFileOnMain(Orvex::Point, const std::string& path);

} // namespace OrvexTest

// Ends a test (or its SetUp) that cannot get its display: a failure where a display is required, else
// a skip with the reason.
#define ORVEX_DISPLAY_UNAVAILABLE(reason)                                                              \
    if (::OrvexTest::displayRequired())                                                                 \
        GTEST_FAIL() << (reason) << " (a display is required here)";                                  \
    else                                                                                                \
        GTEST_SKIP() << (reason)
