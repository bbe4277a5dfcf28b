#pragma once

#include "RemindersTestSupport.h"
#include "support/VirtualClock.h"
#include "ui/NavigationController.h"
#include "ui/ScriptedPresenter.h"

namespace RemindersTest {

// A reminders data root with a scripted presenter on the virtual clock: screens are presented from its
// root and answered by script.
class ScreenTest : public RemindersTest {
protected:
    ScreenTest();
    ~ScreenTest() override;

    Orvex::ViewController& root() { return *m_presenter->rootViewController(); }
    // The screen in a navigation controller presented from the root, in the window at the device's size.
    Orvex::RefPtr<Orvex::NavigationController> present(Orvex::RefPtr<Orvex::ViewController>);
    // Puts what is presented now into the window, as a shown window does, and serves the main loop.
    void showPresented();
    // Moves the clock on past the screens' animations and serves the main loop.
    void settle(double seconds = 1);
    // Taps the newest alert's button of that title; false without one.
    bool answerAlert(const char* title);
    Orvex::String lastAlertMessage() const;

    OrvexTest::VirtualClock m_clock { OrvexTest::utc(2026, 5, 1, 12) };
    Orvex::RefPtr<Orvex::ScriptedPresenter> m_presenter;
};

} // namespace RemindersTest
