/*
 * Shows screens through a scripted presenter, installed once older main loop work is drained and
 * removed after the test's own is. present() fills the window through showPresented(), which
 * settles; answerAlert() settles as well, but only after a button was tapped.
 */
#include "ScreenTestSupport.h"

#include "runtime/Clock.h"
#include "support/ScriptedAlerts.h"
#include "ui/Window.h"

using namespace Orvex;

namespace RemindersTest {

ScreenTest::ScreenTest()
{
    drainMainLoop();
    m_presenter = ScriptedPresenter::create();
    Presenter::setCurrent(m_presenter);
}

ScreenTest::~ScreenTest()
{
    drainMainLoop();
    Presenter::setCurrent(nullptr);
}

RefPtr<NavigationController> ScreenTest::present(RefPtr<ViewController> screen)
{
    auto navigation = NavigationController::create(std::move(screen));
    EXPECT_TRUE(root().presentViewController(navigation, false));
    showPresented();
    return navigation;
}

void ScreenTest::showPresented()
{
    // The window takes in the presented screens and lays them out at the device's size.
    m_presenter->window()->update();
    settle();
}

// Queued work runs before the clock moves, so delays it starts count from the old time; the second
// drain serves what the advance made due.
void ScreenTest::settle(double seconds)
{
    drainMainLoop();
    Clock::advance(std::chrono::duration<double>(seconds));
    drainMainLoop();
}

bool ScreenTest::answerAlert(const char* title)
{
    if (!OrvexTest::tapNewestAlertButton(*m_presenter, title))
        return false;
    settle();
    return true;
}

String ScreenTest::lastAlertMessage() const
{
    return OrvexTest::newestAlertMessage(*m_presenter);
}

} // namespace RemindersTest
