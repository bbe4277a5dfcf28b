/*
 * Gives tests an X server of their own and plays a user's mouse at the windows shown on it. A
 * server is forked first and its display number read back through a pipe; the window presenter is
 * then created against that display by way of the process environment. Clicks and file drops are
 * pushed as SDL events, so they take effect once something pumps the queue: either the test itself
 * through serveWindowUntil, or a main loop that is already running while a helper thread calls the
 * functions that hand their work to it.
 */
#include "support/VirtualDisplay.h"

#include "loop/RunLoop.h"
#include "support/TestSupport.h"
#include "ui/Presenter.h"
#include "ui/View.h"
#include "ui/WindowPresenter.h"
#include <SDL.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace OrvexTest {

VirtualDisplay::VirtualDisplay()
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    // Made before the fork: the child of a process with threads only calls what is safe there.
    std::string displayfd = std::to_string(pipeEnds[1]);
    m_pid = fork();
    if (m_pid == 0) {
        quietChildOfTest();
        // The end the server writes its display number to stays open across exec; the other closes.
        fcntl(pipeEnds[1], F_SETFD, 0);
        execlp("Xvfb", "Xvfb", "-displayfd", displayfd.c_str(), "-screen", "0", "800x900x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        // Reached when exec failed. _exit skips the exit handlers and stream buffers copied from
        // the test process.
        _exit(127);
    }
    // While the parent held its own copy of the write end, a server that died early would never
    // show as end of file on the read end.
    close(pipeEnds[1]);
    // The server writes the number, then a line feed, once it accepts connections; it closes the pipe
    // when it exits first.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd ready { pipeEnds[0], POLLIN, 0 };
        // Waits in slices of 100 ms so that the deadline is looked at again. A hangup wakes poll
        // too; the read then returns 0 and ends the loop.
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char c = 0;
        if (::read(pipeEnds[0], &c, 1) != 1 || c == '\n')
            break;
        number.push_back(c);
    }
    close(pipeEnds[0]);
    // Digits such as "99" become the name ":99"; an empty or other answer falls through, and the
    // child is stopped and reaped.
    if (m_pid > 0 && !number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
        m_display = ":" + number;
        return;
    }
    // A failed fork leaves -1 here, and kill(-1) would signal every process this user may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

void useProcessVirtualDisplay()
{
    // The initialiser runs once per process. keepUntilExit clears the pid, so the static's
    // destructor stops nothing.
    static VirtualDisplay* display = [] {
        static VirtualDisplay server;
        server.keepUntilExit();
        return &server;
    }();
    if (!display->name().empty())
        setenv("DISPLAY", display->name().c_str(), 1);
}

bool displayRequired()
{
    const char* required = getenv("ORVEX_REQUIRE_DISPLAY");
    // Unset, empty and "0" mean no; other text, even "false", means yes.
    return required && *required && std::string_view(required) != "0";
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
    // SDL picks its driver and display from these when its video starts, so they must be set
    // before the presenter is created.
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
    // Queued work runs out while the presenter is still installed and its server alive; m_display
    // is destroyed after this body.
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
        // Points become whole pixels: 100.5 at scale 2 gives 201, and a fraction left over is cut
        // off.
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

bool waitOnMainUntil(const std::function<bool()>& condition)
{
    // Asked every 20 ms: more often would crowd the main loop that serves the window.
    for (int step = 0; step < 500; ++step) {
        bool holds = false;
        Orvex::RunLoop::performOnMainAndWait([&] { holds = condition(); });
        if (holds)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void clickOnMain(Orvex::View& view)
{
    Orvex::RunLoop::performOnMainAndWait([&] {
        Orvex::Rect frame = view.convertRectToView(view.bounds(), nullptr);
        auto* window = dynamic_cast<Orvex::WindowPresenter*>(Orvex::Presenter::current().get());
        pushMouseClick(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2, window ? window->scale() : 1);
    });
}

bool dropFileOnMain(Orvex::Point target, const std::string& path)
{
    double scale = 1;
    Orvex::RunLoop::performOnMainAndWait([&] {
        auto* window = dynamic_cast<Orvex::WindowPresenter*>(Orvex::Presenter::current().get());
        scale = window ? window->scale() : 1;
        SDL_Window* shown = nullptr;
        // SDL counts window ids from 1 and returns null for an unused one; the first window found
        // among ids 1 to 15 gets the pointer.
        for (Uint32 id = 1; id < 16 && !shown; ++id)
            shown = SDL_GetWindowFromID(id);
        if (shown)
            SDL_WarpMouseInWindow(shown, int(target.x * scale), int(target.y * scale));
    });
    bool pointed = waitOnMainUntil([&] {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        return std::abs(x - target.x * scale) < 2 && std::abs(y - target.y * scale) < 2;
    });
    if (!pointed)
        return false;
    Orvex::RunLoop::performOnMainAndWait([&] {
        for (Uint32 type : { Uint32(SDL_DROPBEGIN), Uint32(SDL_DROPFILE), Uint32(SDL_DROPCOMPLETE) }) {
            SDL_Event event {};
            event.type = type;
            // Whoever handles SDL_DROPFILE frees the path with SDL_free, so the event needs a copy
            // of its own.
            event.drop.file = type == SDL_DROPFILE ? SDL_strdup(path.c_str()) : nullptr;
            SDL_PushEvent(&event);
        }
    });
    // Says that the drop is queued, not that the window has handled it.
    return true;
}

bool serveWindowUntil(Orvex::WindowPresenter& presenter, const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        presenter.pumpEvents();
        // The condition never holds, so the 5 ms limit is what brings control back to pumpEvents.
        Orvex::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace OrvexTest
