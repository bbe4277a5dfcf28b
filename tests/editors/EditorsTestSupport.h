#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include "ui/NavigationController.h"
#include "ui/UITestSupport.h"
#include <string>
#include <vector>

namespace EditorsTest {

// A fresh data root, a scripted presenter, and a navigation stack presented from the root with a plain
// screen at its bottom, on which the editors are pushed.
class EditorTest : public OrvexTest::ScriptedUITest {
protected:
    void SetUp() override;
    void TearDown() override;

    void push(Orvex::RefPtr<Orvex::ViewController>);
    // Back, as the navigation bar's button does.
    void back();
    Orvex::RefPtr<Orvex::ViewController> top() const { return m_navigation->topViewController(); }
    // The answer of the newest alert, by its button title; false when there is none.
    bool answerAlert(const char* title);
    Orvex::String lastAlertTitle() const;
    Orvex::String lastAlertMessage() const;
    size_t alertCount() const;
    // Moves the virtual clock on past the screens' close animations and serves the main loop.
    void settle(double seconds = 1);

    Orvex::RefPtr<Orvex::NavigationController> m_navigation;
    OrvexTest::ScopedEnvironment m_locale { { { "TZ", "UTC" }, { "LANG", "en_US.UTF-8" }, { "LC_ALL", nullptr },
        { "LC_TIME", nullptr }, { "LANGUAGE", nullptr } } };

    OrvexTest::VirtualClock m_clock { OrvexTest::utc(2026, 5, 1, 12) };

private:
    OrvexTest::TemporaryDirectory m_home;
    OrvexTest::ScopedEnvironment m_environment { "ORVEX_HOME", m_home.path().string() };
};

} // namespace EditorsTest
