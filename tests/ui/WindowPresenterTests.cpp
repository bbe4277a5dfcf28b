#include "UITestSupport.h"
#include "ui/Button.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// An X server in memory on a display number of its own, stopped with the object.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int number = 90 + getpid() % 500;
        std::string display = ":" + std::to_string(number);
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        m_pid = fork();
        if (m_pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x900x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int attempt = 0; m_pid > 0 && attempt < 100; ++attempt) {
            if (std::filesystem::exists(socket)) {
                m_display = display;
                return;
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& name() const { return m_display; }

private:
    pid_t m_pid { -1 };
    std::string m_display;
};

} // namespace

TEST(WindowPresenterTest, WithoutADisplayThereIsNoWindowPresenter)
{
    const char* saved = std::getenv("DISPLAY");
    std::string previous = saved ? saved : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_EQ(WindowPresenter::create(), nullptr);
    unsetenv("SDL_VIDEODRIVER");
    if (saved)
        setenv("DISPLAY", previous.c_str(), 1);
}

TEST(WindowPresenterTest, AButtonTappedInAWindowOfAVirtualDisplay)
{
    VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    RefPtr<WindowPresenter> presenter = WindowPresenter::create();
    ASSERT_TRUE(presenter) << SDL_GetError();
    Presenter::setCurrent(presenter);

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
    EXPECT_EQ(presenter->pixelAt(static_cast<int>(30 * scale), static_cast<int>(30 * scale)), 0xFF0000FFu);

    // A click as the display delivers it.
    for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
        SDL_Event event {};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = static_cast<int>(100 * scale);
        event.button.y = static_cast<int>(70 * scale);
        SDL_PushEvent(&event);
    }
    presenter->pumpEvents();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(presenter->pixelAt(static_cast<int>(30 * scale), static_cast<int>(30 * scale)), 0x0000FFFFu);

    presenter->rootViewController()->dismissViewController(false);
    while (RunLoop::main().runOnce()) { }
    Presenter::setCurrent(nullptr);
    presenter = nullptr;
    unsetenv("SDL_VIDEODRIVER");
}
