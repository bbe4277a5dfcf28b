/*
 * Gives the editor tests a started framework and a navigation stack presented from the root. The
 * helpers that push, pop or answer an alert drain the main loop before they return, so a test can
 * check the outcome on its next line.
 */
#include "EditorsTestSupport.h"

#include "model/KPSettings.h"
#include "defaults/UserDefaults.h"
#include "runtime/Clock.h"
#include "services/KPFrameworkStartup.h"
#include "support/ScriptedAlerts.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "viewers/KPValueEditorScreens.h"

using namespace Orvex;

namespace EditorsTest {

void EditorTest::SetUp()
{
    OrvexTest::ScriptedUITest::SetUp();
    KPFrameworkStartup::start();
    KPValueEditorScreens::install(nullptr);
    for (const char* key : { "recentColors", "recentColors.foreground", "recentColors.background" })
        KPSettings::getInstance().userDefaults()->removeObjectForKey(key);
    m_navigation = NavigationController::create(make<ViewController>());
    ASSERT_TRUE(root().presentViewController(m_navigation, false));
    drain();
}

void EditorTest::TearDown()
{
    OrvexTest::ScriptedUITest::TearDown();
    // The style is set through a static call and so is not tied to one test; putting Light back
    // keeps a test that changed it from affecting the next.
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
}

void EditorTest::push(RefPtr<ViewController> screen)
{
    m_navigation->pushViewController(std::move(screen), false);
    drain();
}

void EditorTest::back()
{
    m_navigation->popViewController(false);
    drain();
}

bool EditorTest::answerAlert(const char* title)
{
    // With no alert to answer, the loop is not served and the caller gets false.
    if (!OrvexTest::tapNewestAlertButton(*presenter, title))
        return false;
    drain();
    return true;
}

String EditorTest::lastAlertTitle() const
{
    return OrvexTest::newestAlertTitle(*presenter);
}

String EditorTest::lastAlertMessage() const
{
    return OrvexTest::newestAlertMessage(*presenter);
}

size_t EditorTest::alertCount() const
{
    return presenter->presentedAlerts().size();
}

void EditorTest::settle(double seconds)
{
    drain();
    // Work queued before the call runs first, so the timers it starts are already waiting when the
    // clock moves; the second drain then serves what came due.
    Clock::advance(std::chrono::duration<double>(seconds));
    drain();
}

} // namespace EditorsTest
