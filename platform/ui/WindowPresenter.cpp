/*
 * Connects a `Window`, which works in points, to a desktop window that works in pixels. `create`
 * gets the backend from the window module, and the constructor fills the `Window` before anything
 * is on screen. The desktop window opens at the first presentation; from then on each round of
 * `pumpEvents` hands over input, then draws a frame and shows it.
 */
#include "ui/WindowPresenter.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "loop/Timer.h"
#include "modules/ModuleLoader.h"
#include "notify/NotificationCenter.h"
#include "ui/DeviceProfile.h"
#include "ui/Window.h"
#include "ui/WindowModule.h"

namespace Orvex {

struct WindowPresenter::Private {
    std::unique_ptr<WindowBackend> backend;
    RefPtr<Window> window;
    double scale { 1 };
    // Never goes back to false, so a window the person closed stays closed.
    bool isClosed { false };
    Timer pump;
    // The frame drawn into at every round, kept while the window's size and scale stay.
    std::unique_ptr<GraphicsContext> frame;
};

RefPtr<WindowPresenter> WindowPresenter::create()
{
    const WindowModule* module = loadModule<WindowModule>();
    std::unique_ptr<WindowBackend> backend = module ? module->createBackend() : nullptr;
    // Covers both a module that did not load and one that found no display.
    if (!backend)
        return nullptr;
    auto made = std::make_unique<Private>();
    made->scale = backend->displayScale();
    made->backend = std::move(backend);
    return make<WindowPresenter>(std::move(made));
}

WindowPresenter::WindowPresenter(std::unique_ptr<Private> made) : m_private(std::move(made))
{
    // Must come first, since `rootViewController` is handed to the window below.
    makeRootViewController();
    m_private->window = make<Window>(DeviceProfile::current().screenBounds());
    m_private->window->setBackgroundColor(Color::create(1, 1, 1));
    m_private->window->setRootViewController(rootViewController());
}

// Defined here, where `Private` is complete, as its `unique_ptr` needs to delete it.
WindowPresenter::~WindowPresenter() = default;

RefPtr<Window> WindowPresenter::window() const
{
    return m_private->window;
}

double WindowPresenter::scale() const
{
    return m_private->scale;
}

void WindowPresenter::open()
{
    if (m_private->backend->isOpen() || m_private->isClosed)
        return;
    // Points become pixels: 400 × 300 at scale 1.5 opens 600 × 450.
    Size size = m_private->window->bounds().size;
    m_private->backend->open({ size.width * m_private->scale, size.height * m_private->scale });
}

void WindowPresenter::didPresent(ViewController&)
{
    open();
}

void WindowPresenter::draw()
{
    if (!m_private->backend->isOpen())
        return;
    Window& window = *m_private->window;
    // Brings in screens presented or dismissed since the last round before the size is read and
    // the views are drawn.
    window.update();
    auto& frame = m_private->frame;
    if (!frame || frame->size() != window.bounds().size || frame->scale() != m_private->scale)
        frame = std::make_unique<GraphicsContext>(window.bounds().size, m_private->scale);
    window.drawHierarchy(*frame);
    if (const Bitmap* pixels = frame->pixels())
        m_private->backend->show(*pixels);
}

bool WindowPresenter::pumpEvents()
{
    RefPtr<WindowPresenter> protect(this);
    if (m_private->isClosed)
        return false;
    if (!m_private->backend->handleEvents(*m_private->window, m_private->scale)) {
        // Set before posting, so an observer that pumps again gets false and no second
        // notification is sent.
        m_private->isClosed = true;
        NotificationCenter::defaultCenter().post(windowDidCloseNotification);
        return false;
    }
    // Screens also change between events (timers, answers), so every round draws.
    draw();
    return true;
}

void WindowPresenter::run()
{
    // The timer repeats until a round answers false, then invalidates itself.
    m_private->pump = RunLoop::main().scheduleTimer(std::chrono::duration<double>(1.0 / 60), true, [this] {
        if (!pumpEvents())
            m_private->pump.invalidate();
    });
}

uint32_t WindowPresenter::pixelAt(int x, int y) const
{
    return m_private->backend->pixelAt(x, y);
}

} // namespace Orvex
