#include "support/VirtualDisplay.h"

#include "loop/RunLoop.h"
#include "ui/View.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace OrvexTest {

VirtualDisplay::VirtualDisplay()
{
    int number = 90 + getpid() % 500;
    std::string display = ":" + std::to_string(number);
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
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

VirtualDisplay::~VirtualDisplay()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

VirtualDisplayPresenter::VirtualDisplayPresenter()
{
    if (!isAvailable())
        return;
    setenv("DISPLAY", m_display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    m_presenter = Orvex::WindowPresenter::create();
    if (m_presenter)
        Orvex::Presenter::setCurrent(m_presenter);
}

VirtualDisplayPresenter::~VirtualDisplayPresenter()
{
    if (!isAvailable())
        return;
    while (Orvex::RunLoop::main().runOnce()) { }
    if (m_presenter)
        Orvex::Presenter::setCurrent(nullptr);
    m_presenter = nullptr;
    unsetenv("SDL_VIDEODRIVER");
}

void pushMouseClick(double x, double y, double scale)
{
    for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
        SDL_Event event {};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = static_cast<int>(x * scale);
        event.button.y = static_cast<int>(y * scale);
        SDL_PushEvent(&event);
    }
}

void clickCentre(const Orvex::WindowPresenter& presenter, Orvex::View& view)
{
    Orvex::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    pushMouseClick(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2, presenter.scale());
}

bool serveWindowUntil(Orvex::WindowPresenter& presenter, const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        presenter.pumpEvents();
        Orvex::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace OrvexTest
