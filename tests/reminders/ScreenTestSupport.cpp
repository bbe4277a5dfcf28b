#include "ScreenTestSupport.h"

#include "runtime/Clock.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"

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
    navigation->view()->setFrame({ { 0, 0 }, { 390, 844 } });
    navigation->view()->layoutIfNeeded();
    settle();
    return navigation;
}

void ScreenTest::settle(double seconds)
{
    drainMainLoop();
    Clock::advance(std::chrono::duration<double>(seconds));
    drainMainLoop();
}

bool ScreenTest::answerAlert(const char* title)
{
    RefPtr<AlertController> alert = m_presenter->lastAlert();
    if (!alert || !alert->presentingViewController())
        return false;
    RefPtr<AlertAction> action = alert->actionWithTitle(title);
    if (!action)
        return false;
    alert->selectAction(*action);
    settle();
    return true;
}

String ScreenTest::lastAlertMessage() const
{
    RefPtr<AlertController> alert = m_presenter->lastAlert();
    return alert ? alert->message() : String();
}

} // namespace RemindersTest
