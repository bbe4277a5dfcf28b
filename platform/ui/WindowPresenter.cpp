#include "ui/WindowPresenter.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "loop/Timer.h"
#include "runtime/Log.h"
#include "ui/DeviceProfile.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {

struct WindowPresenter::Private {
    SDL_Window* sdlWindow { nullptr };
    RefPtr<Window> window;
    double scale { 1 };
    bool isClosed { false };
    bool mouseDown { false };
    Timer pump;
    // The frame drawn into at every round, kept while the window's size and scale stay.
    std::unique_ptr<GraphicsContext> frame;
};

RefPtr<WindowPresenter> WindowPresenter::create()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    auto made = std::make_unique<Private>();
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 && dpi > 0)
        made->scale = std::max(1.0, std::round(dpi / 96.0));
    return make<WindowPresenter>(std::move(made));
}

WindowPresenter::WindowPresenter(std::unique_ptr<Private> made) : m_private(std::move(made))
{
    makeRootViewController();
    m_private->window = make<Window>(DeviceProfile::current().screenBounds());
    m_private->window->setBackgroundColor(Color::create(1, 1, 1));
    m_private->window->setRootViewController(rootViewController());
}

WindowPresenter::~WindowPresenter()
{
    if (m_private->sdlWindow)
        SDL_DestroyWindow(m_private->sdlWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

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
    if (m_private->sdlWindow || m_private->isClosed)
        return;
    Size size = m_private->window->bounds().size;
    m_private->sdlWindow = SDL_CreateWindow("Orvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        static_cast<int>(size.width * m_private->scale), static_cast<int>(size.height * m_private->scale),
        SDL_WINDOW_SHOWN);
    if (!m_private->sdlWindow)
        Log::write("Unable to open a window: %@", { String::fromUTF8(SDL_GetError()) });
    SDL_StartTextInput();
}

void WindowPresenter::didPresent(ViewController&)
{
    open();
}

void WindowPresenter::draw()
{
    SDL_Surface* surface = m_private->sdlWindow ? SDL_GetWindowSurface(m_private->sdlWindow) : nullptr;
    if (!surface)
        return;
    Window& window = *m_private->window;
    window.update();
    auto& frame = m_private->frame;
    if (!frame || frame->size() != window.bounds().size || frame->scale() != m_private->scale)
        frame = std::make_unique<GraphicsContext>(window.bounds().size, m_private->scale);
    window.drawHierarchy(*frame);
    const Bitmap* pixels = frame->pixels();
    if (!pixels)
        return;
    // Our bitmaps are premultiplied ARGB words, what an opaque 32-bit surface takes as it is.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels->data()), pixels->width(),
        pixels->height(), 32, static_cast<int>(pixels->bytesPerRow()), SDL_PIXELFORMAT_ARGB8888);
    if (!source)
        return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(source, nullptr, surface, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(m_private->sdlWindow);
}

bool WindowPresenter::pumpEvents()
{
    RefPtr<WindowPresenter> protect(this);
    Window& window = *m_private->window;
    double scale = m_private->scale;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            m_private->isClosed = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                m_private->isClosed = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            if (event.type == SDL_MOUSEMOTION && !m_private->mouseDown)
                break;
            // Touch screens also send mouse events; the finger events below stand for them.
            if ((event.type == SDL_MOUSEMOTION ? event.motion.which : event.button.which) == SDL_TOUCH_MOUSEID)
                break;
            Point point = event.type == SDL_MOUSEMOTION ? Point { event.motion.x / scale, event.motion.y / scale }
                                                        : Point { event.button.x / scale, event.button.y / scale };
            TouchPhase phase = event.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::Began
                : event.type == SDL_MOUSEBUTTONUP                ? TouchPhase::Ended
                                                                 : TouchPhase::Moved;
            m_private->mouseDown = phase != TouchPhase::Ended;
            window.sendTouch(0, phase, point);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            Size size = window.bounds().size;
            TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Began
                : event.type == SDL_FINGERUP                ? TouchPhase::Ended
                                                            : TouchPhase::Moved;
            window.sendTouch(static_cast<uint64_t>(event.tfinger.fingerId) + 1, phase,
                { event.tfinger.x * size.width, event.tfinger.y * size.height });
            break;
        }
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN: {
            RefPtr<View> responder = window.firstResponder();
            if (responder && responder->isKindOf(TextView::staticClass())) {
                auto& textView = static_cast<TextView&>(*responder);
                if (event.type == SDL_TEXTINPUT)
                    textView.insertText(String::fromUTF8(event.text.text));
                else if (event.key.keysym.sym == SDLK_BACKSPACE)
                    textView.deleteBackward();
                else if (event.key.keysym.sym == SDLK_RETURN)
                    textView.insertText("\n");
                break;
            }
            if (!responder || !responder->isKindOf(TextField::staticClass()))
                break;
            auto& field = static_cast<TextField&>(*responder);
            if (event.type == SDL_TEXTINPUT)
                field.insertText(String::fromUTF8(event.text.text));
            else if (event.key.keysym.sym == SDLK_BACKSPACE)
                field.deleteBackward();
            else if (event.key.keysym.sym == SDLK_RETURN)
                field.pressReturn();
            break;
        }
        default:
            break;
        }
    }
    if (m_private->isClosed)
        return false;
    // Screens also change between events (timers, answers), so every round draws.
    draw();
    return true;
}

void WindowPresenter::run()
{
    m_private->pump = RunLoop::main().scheduleTimer(std::chrono::duration<double>(1.0 / 60), true, [this] {
        if (!pumpEvents())
            m_private->pump.invalidate();
    });
}

uint32_t WindowPresenter::pixelAt(int x, int y) const
{
    SDL_Surface* surface = m_private->sdlWindow ? SDL_GetWindowSurface(m_private->sdlWindow) : nullptr;
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h)
        return 0;
    SDL_LockSurface(surface);
    uint32_t raw = 0;
    std::memcpy(&raw,
        static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch
            + static_cast<size_t>(x) * surface->format->BytesPerPixel,
        std::min<size_t>(4, surface->format->BytesPerPixel));
    SDL_UnlockSurface(surface);
    uint8_t red, green, blue, alpha;
    SDL_GetRGBA(raw, surface->format, &red, &green, &blue, &alpha);
    return (uint32_t(red) << 24) | (uint32_t(green) << 16) | (uint32_t(blue) << 8) | 0xFF;
}

} // namespace Orvex
