/*
 * Checks that no presenter is created when a display can't be reached, then drives one on a
 * virtual display. The second test goes from presenting a screen to a click and back to pixels.
 * Drawing and input are both observed after pumpEvents, so each check follows a pump.
 */
#include "UITestSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/VirtualDisplay.h"
#include "ui/Button.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <cstdlib>

using namespace Orvex;
using namespace OrvexTest;

TEST(WindowPresenterTest, WithoutADisplayThereIsNoWindowPresenter)
{
    ScopedEnvironment environment { { "DISPLAY", nullptr }, { "WAYLAND_DISPLAY", nullptr }, { "SDL_VIDEODRIVER", "x11" } };
    EXPECT_EQ(WindowPresenter::create(), nullptr);
    environment.set("SDL_VIDEODRIVER", nullptr);
    // A display named that does not answer: SDL would fall back to windows nobody sees.
    environment.set("DISPLAY", ":65000");
    EXPECT_EQ(WindowPresenter::create(), nullptr);
}

TEST(WindowPresenterTest, AButtonTappedInAWindowOfAVirtualDisplay)
{
    VirtualDisplayPresenter display;
    if (!display.isAvailable()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    RefPtr<WindowPresenter> presenter = display.presenter();
    ASSERT_TRUE(presenter) << SDL_GetError();

    auto screen = make<ViewController>();
    auto button = make<Button>(Rect { { 20, 20 }, { 200, 100 } });
    button->setTitle("Go");
    button->setBackgroundColor(Color::create(1, 0, 0));
    int taps = 0;
    button->addTarget(
        [&](Control& control) {
            ++taps;
            control.setBackgroundColor(Color::create(0, 0, 1));
        },
        ControlEvent::TouchUpInside);
    screen->view()->addSubview(button);
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(screen, false));
    presenter->pumpEvents();
    double scale = presenter->scale();
    // Point (30, 30) lies inside the button near its corner, away from the middle. Pixels read as
    // red, green, blue, alpha, so this is opaque red.
    EXPECT_EQ(presenter->pixelAt(static_cast<int>(30 * scale), static_cast<int>(30 * scale)), 0xFF0000FFu);

    // A click as the display delivers it.
    pushMouseClick(100, 70, scale);
    presenter->pumpEvents();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(presenter->pixelAt(static_cast<int>(30 * scale), static_cast<int>(30 * scale)), 0x0000FFFFu);

    presenter->rootViewController()->dismissViewController(false);
}
