/*
 * Runs the modal presentation path of the navigation controller and checks who presents, in what
 * style and where the screen ends up. The installed support object supplies the project type and
 * the device profile supplies the screen, and together they select a full-screen, form sheet or
 * custom presentation. Both are process-wide, so they are set before each presentation and reset
 * afterwards. The last test feeds rectangles straight to the frame calculations and needs no
 * presented screen.
 */
#include "services/KPIMessageFixPresentationController.h"
#include "services/KPIMessageFixTransitioningDelegate.h"
#include "services/KPNavigationController.h"
#include "services/KPOrvexSupport.h"
#include "ui/UITestSupport.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Answers a project type fixed at construction, which lets a test act as the app or as one of its
// extensions without being built as one.
class ProjectSupport final : public KPOrvexSupport {
public:
    explicit ProjectSupport(int64_t projectType) : m_projectType(projectType) { }
    int64_t projectType() const override { return m_projectType; }

private:
    int64_t m_projectType;
};

class NavigationTest : public ScriptedUITest {
protected:
    // The support object and the device profile outlive a test, so both go back to their defaults
    // here, even after a failed assertion has ended the test body early.
    void TearDown() override
    {
        KPOrvexSupport::setOrvexSupport(nullptr);
        DeviceProfile::setCurrent("phone-375");
        ScriptedUITest::TearDown();
    }
};

} // namespace

TEST_F(NavigationTest, PresentationFollowsTheExecutableAndTheDevice)
{
    struct Case {
        int64_t projectType;
        const char* device;
        ModalPresentationStyle style;
        bool modalInPresentation;
        bool fixesMessagesBars;
        // Where the window of the device's screen shows the screen.
        Rect shown;
    };
    // Form sheets are 540 by 620 and centred: on the 768 by 1024 screen x is (768 - 540) / 2 = 114
    // and y is (1024 - 620) / 2 = 202. On the larger tablet x is (1024 - 540) / 2 = 242.
    const Case cases[] = {
        { KPProjectTypeApp, "phone-375", ModalPresentationStyle::FullScreen, false, false, { { 0, 0 }, { 375, 667 } } },
        { KPProjectTypeApp, "tablet-768", ModalPresentationStyle::FormSheet, true, false, { { 114, 202 }, { 540, 620 } } },
        { KPProjectTypeActionExtension, "tablet-1024", ModalPresentationStyle::FormSheet, true, false,
            { { 242, 373 }, { 540, 620 } } },
        // Clear of the Messages app's bars: 44 points shorter on a phone; on a tablet, in a window as tall
        // as the screen, 86 points lower and 130 shorter.
        { KPProjectTypeMessagesExtension, "phone-375", ModalPresentationStyle::Custom, false, true, { { 0, 0 }, { 375, 623 } } },
        { KPProjectTypeMessagesExtension, "tablet-768", ModalPresentationStyle::Custom, false, true,
            { { 0, 86 }, { 768, 894 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.projectType << " " << c.device);
        KPOrvexSupport::setOrvexSupport(make<ProjectSupport>(c.projectType));
        ASSERT_TRUE(DeviceProfile::setCurrent(c.device));
        auto window = presenter->window();
        // The same window serves every case, so it has to take the size of the new device before
        // presenting; the expected frames are worked out from that size.
        window->setFrame(DeviceProfile::current().screenBounds());
        auto screen = make<ViewController>();
        ASSERT_TRUE(KPNavigationController::presentViewController(screen, nullptr, true));
        auto navigation = screen->navigationController();
        ASSERT_TRUE(navigation && navigation->isKindOf(KPNavigationController::staticClass()));
        auto& framework = static_cast<KPNavigationController&>(*navigation);
        EXPECT_EQ(framework.presentingViewController(), presenter->rootViewController());
        EXPECT_EQ(framework.modalPresentationStyle(), c.style);
        EXPECT_EQ(framework.isModalInPresentation(), c.modalInPresentation);
        EXPECT_EQ(framework.transitioningDelegate() != nullptr, c.fixesMessagesBars);
        // The custom style alone does not prove the bars are avoided: the presentation controller
        // must also be of the type that moves the frame.
        EXPECT_EQ(dynamic_cast<KPIMessageFixPresentationController*>(framework.presentationController()) != nullptr,
            c.fixesMessagesBars);
        // The window takes in the presented chain as the screen driver does before it looks.
        window->update();
        EXPECT_EQ(framework.view()->frame(), c.shown);
        root().dismissViewController(false);
        drain();
        // Dismissing ends the presentation and drops its controller, which leaves the root free to
        // present in the next case.
        EXPECT_FALSE(framework.presentationController());
    }
}

TEST_F(NavigationTest, NothingToPresentFromPresentsNothing)
{
    // The intents extension has no screens at all.
    Presenter::setCurrent(nullptr);
    // The null presenter leaves no screen to present from, and the call has to report that by
    // returning false.
    KPOrvexSupport::setOrvexSupport(make<ProjectSupport>(KPProjectTypeIntentsExtension));
    EXPECT_FALSE(KPNavigationController::presentViewController(make<ViewController>(), nullptr, true));
    Presenter::setCurrent(presenter);
}

// The first argument is the available rectangle, the second tells a tablet from a phone, and the
// third is the screen height used to recognise a full-height window.
TEST(MessagesPresentation, ScreensKeepClearOfTheMessagesBars)
{
    Rect tall { { 0, 0 }, { 768, 1024 } };
    // A tablet screen as tall as the screen: 86 lower and 130 shorter; on a phone 44 shorter.
    EXPECT_EQ(KPIMessageFixPresentationController::presentedViewFrame(tall, true, 1024),
        (Rect { { 0, 86 }, { 768, 894 } }));
    EXPECT_EQ(KPIMessageFixPresentationController::presentedViewFrame({ { 0, 0 }, { 375, 667 } }, false, 667),
        (Rect { { 0, 0 }, { 375, 623 } }));
    // A tablet window shorter than the screen is treated as on a phone: 600 is less than 1024, so
    // the origin stays and the height is 600 - 44 = 556.
    EXPECT_EQ(KPIMessageFixPresentationController::presentedViewFrame({ { 0, 0 }, { 768, 600 } }, true, 1024),
        (Rect { { 0, 0 }, { 768, 556 } }));
    // Within the container only the height changes and the origin stays at zero: 1024 - 130 = 894
    // on a tablet, 1024 - 44 = 980 on a phone.
    EXPECT_EQ(KPIMessageFixPresentationController::frameOfPresentedViewInContainerView(tall, true, 1024),
        (Rect { { 0, 0 }, { 768, 894 } }));
    EXPECT_EQ(KPIMessageFixPresentationController::frameOfPresentedViewInContainerView(tall, false, 1024),
        (Rect { { 0, 0 }, { 768, 980 } }));

    auto presented = make<ViewController>();
    auto presenting = make<ViewController>();
    // The delegate can build the controller without anything being on screen; the two screens must
    // come back in their own roles, not swapped.
    auto controller = make<KPIMessageFixTransitioningDelegate>()->presentationControllerForPresentedViewController(
        presented, presenting, nullptr);
    EXPECT_EQ(controller->presentedViewController(), presented);
    EXPECT_EQ(controller->presentingViewController(), presenting);
    EXPECT_TRUE(controller->shouldPresentInFullscreen());
}
