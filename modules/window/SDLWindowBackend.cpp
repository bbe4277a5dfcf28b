// The window module: the one place that speaks to SDL2 (ui/WindowModule.h).
#include "image/Bitmap.h"
#include "net/URL.h"
#include "runtime/Log.h"
#include "types/TypeDatabase.h"
#include "ui/ItemProvider.h"
#include "runtime/Value.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "ui/WindowModule.h"
#include <SDL.h>
#include <string_view>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {

namespace {

class SDLWindowBackend final : public WindowBackend {
public:
    explicit SDLWindowBackend(double scale) : m_scale(scale) { }

    ~SDLWindowBackend() override
    {
        // The window has to go before the video subsystem that it belongs to. The quit answers the
        // SDL_InitSubSystem of createBackend, which makes a backend only after that has succeeded.
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    double displayScale() const override { return m_scale; }
    bool isOpen() const override { return m_window; }

    bool open(Size pixelSize) override
    {
        // The size is in pixels, already scaled by the caller, and fractions are cut off.
        m_window = SDL_CreateWindow("Orvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
            static_cast<int>(pixelSize.width), static_cast<int>(pixelSize.height), SDL_WINDOW_SHOWN);
        if (!m_window)
            Log::write("Unable to open a window: %@", { String::fromUTF8(SDL_GetError()) });
        // Makes SDL send typed characters as SDL_TEXTINPUT, which sendKey needs: key presses alone
        // carry no composed text.
        SDL_StartTextInput();
        // All four kinds of drop event are switched on, because handleEvents gathers the items
        // between a begin and a complete.
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_ENABLE);
        SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
        SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
        return m_window;
    }

    // Empties SDL's queue without waiting and answers false once the window was asked to close. It
    // does not stop at the close, so events behind it in the queue are still handled in this call.
    bool handleEvents(Window& window, double scale) override
    {
        bool closed = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_QUIT:
                closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    closed = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                // Moves without a pressed button are skipped: touches have no hovering, and a
                // Moved without a Began would make no sense to the window.
                if (event.type == SDL_MOUSEMOTION && !m_mouseDown)
                    break;
                // Touch screens also send mouse events; the finger events below stand for them.
                if ((event.type == SDL_MOUSEMOTION ? event.motion.which : event.button.which) == SDL_TOUCH_MOUSEID)
                    break;
                // Mouse positions come in pixels and the window works in points: at scale 2, pixel
                // 300 is point 150.
                Point point = event.type == SDL_MOUSEMOTION ? Point { event.motion.x / scale, event.motion.y / scale }
                                                            : Point { event.button.x / scale, event.button.y / scale };
                TouchPhase phase = event.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::Began
                    : event.type == SDL_MOUSEBUTTONUP                ? TouchPhase::Ended
                                                                     : TouchPhase::Moved;
                // Stays true from press to release, which lets the motion events in between
                // through.
                m_mouseDown = phase != TouchPhase::Ended;
                window.sendTouch(0, phase, point);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                // Finger positions are fractions of the window from 0 to 1, so they are multiplied
                // by its size in points and need no scale: 0.5 of a width of 400 is 200.
                Size size = window.bounds().size;
                TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Began
                    : event.type == SDL_FINGERUP                ? TouchPhase::Ended
                                                                : TouchPhase::Moved;
                // The mouse uses touch number 0, so fingers are shifted by one: finger 0 becomes
                // touch 1. Pressure is held to 0–1, whatever the device reports.
                window.sendTouch(static_cast<uint64_t>(event.tfinger.fingerId) + 1, phase,
                    { event.tfinger.x * size.width, event.tfinger.y * size.height }, std::clamp(double(event.tfinger.pressure), 0.0, 1.0));
                break;
            }
            case SDL_TEXTINPUT:
            case SDL_KEYDOWN:
                sendKey(window, event);
                break;
            case SDL_DROPBEGIN:
                // Anything left from a drop that never completed is thrown away, so it cannot mix
                // with the new one.
                m_dropped.clear();
                m_dropping = true;
                break;
            case SDL_DROPFILE:
            case SDL_DROPTEXT:
                if (event.drop.file) {
                    m_dropped.push_back(droppedItem(String::fromUTF8(event.drop.file), event.type == SDL_DROPFILE));
                    // SDL allocates the text of a drop event and leaves it to the receiver to
                    // free, which is done once the item has been built from it.
                    SDL_free(event.drop.file);
                }
                // Without a surrounding begin and complete (older servers), each item is a drop of its own.
                if (!m_dropping)
                    deliverDrop(window, scale);
                break;
            case SDL_DROPCOMPLETE:
                // Delivers what has gathered since the begin as one drop. If nothing did,
                // deliverDrop returns without calling the window.
                deliverDrop(window, scale);
                m_dropping = false;
                break;
            default:
                break;
            }
        }
        return !closed;
    }

    // A dropped file is offered as its own type (by its extension) and as a file link; dropped text as
    // plain text, and as a link too when it reads as an absolute one.
    static RefPtr<ItemProvider> droppedItem(const String& text, bool isFile)
    {
        auto item = ItemProvider::create();
        if (isFile) {
            RefPtr<URL> link = URL::fileURLWithPath(text);
            String extension;
            int32_t dot = text.reverseFind(".");
            // The last dot counts as the start of an extension only when it comes after the last
            // slash. For /tmp/a.b/readme the dot is at 6 and the slash at 8, so there is none;
            // /tmp/photo.png gives png.
            if (dot > 0 && text.reverseFind("/") < dot)
                extension = text.substring(size_t(dot) + 1);
            String type = extension.isEmpty() ? String() : TypeDatabase::shared().identifierForFilenameExtension(extension);
            // The specific type is registered ahead of the general file link. An unknown extension
            // registers nothing here, and the file link type is left out so that it is not
            // registered twice.
            if (!type.isEmpty() && type != "public.file-url")
                item->registerItem(type, [link](String*) { return Value(link); });
            item->registerItem("public.file-url", [link](String*) { return Value(link); });
            item->setSuggestedName(link->lastPathComponent());
            return item;
        }
        // The loaders capture their text or link by value, since they may run long after the
        // event's memory has been freed.
        item->registerItem("public.utf8-plain-text", [text](String*) { return Value(text); });
        // The text must parse, have a scheme and hold no space inside. The last test keeps a
        // sentence such as "note: buy milk" as plain text.
        if (RefPtr<URL> link = URL::create(text.trimmed()); link && !link->scheme().isEmpty() && !text.trimmed().contains(" "))
            item->registerItem("public.url", [link](String*) { return Value(link); });
        return item;
    }

    void deliverDrop(Window& window, double scale)
    {
        if (m_dropped.empty())
            return;
        int x = 0;
        int y = 0;
        // One position serves the whole drop: where the pointer is now, in pixels, brought to
        // points by the division below.
        SDL_GetMouseState(&x, &y);
        // The list is emptied before the window is called, so these items cannot be delivered a
        // second time. The clear is needed because a moved-from vector has no guaranteed content.
        auto items = std::move(m_dropped);
        m_dropped.clear();
        window.drop(items, { x / scale, y / scale });
    }

    // Copies the bitmap to the window's surface and presents it. Without an open window, or if SDL
    // cannot give a surface, nothing is drawn.
    void show(const Bitmap& pixels) override
    {
        SDL_Surface* surface = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
        if (!surface)
            return;
        // Our bitmaps are premultiplied ARGB words, what an opaque 32-bit surface takes as it is.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels.data()), pixels.width(),
            pixels.height(), 32, static_cast<int>(pixels.bytesPerRow()), SDL_PIXELFORMAT_ARGB8888);
        if (!source)
            return;
        // SDL blends a surface that has alpha by default, which would mix the new picture with the
        // old one; with blending off the pixels replace what was there.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        // The blit converts to the window's own pixel format and clips to its size, so the two
        // need not match.
        SDL_BlitSurface(source, nullptr, surface, nullptr);
        // Frees the wrapper alone: the pixels belong to the bitmap, which SDL was only lent.
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(m_window);
    }

    // Reads back one pixel, in surface pixels rather than points, as red, green, blue, alpha from
    // the highest byte down. Pure red is 0xFF0000FF. Since alpha is set to FF, a result of 0 means
    // that there was no window or the place lies outside it, not black.
    uint32_t pixelAt(int x, int y) const override
    {
        SDL_Surface* surface = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
        if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h)
            return 0;
        SDL_LockSurface(surface);
        uint32_t raw = 0;
        // Rows are pitch bytes apart, which can exceed the width times the pixel size. Copying the
        // bytes avoids an unaligned read and copes with formats narrower than 4 bytes.
        std::memcpy(&raw,
            static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch
                + static_cast<size_t>(x) * surface->format->BytesPerPixel,
            std::min<size_t>(4, surface->format->BytesPerPixel));
        SDL_UnlockSurface(surface);
        uint8_t red, green, blue, alpha;
        SDL_GetRGBA(raw, surface->format, &red, &green, &blue, &alpha);
        return (uint32_t(red) << 24) | (uint32_t(green) << 16) | (uint32_t(blue) << 8) | 0xFF;
    }

private:
    // Typed text and the editing keys go to the first responder when it edits text.
    static void sendKey(Window& window, const SDL_Event& event)
    {
        RefPtr<View> responder = window.firstResponder();
        // The class test is what makes the static_cast below valid. In a TextView the Return key
        // adds a line break, while a TextField further down gets pressReturn instead.
        if (responder && responder->isKindOf(TextView::staticClass())) {
            auto& textView = static_cast<TextView&>(*responder);
            if (event.type == SDL_TEXTINPUT)
                textView.insertText(String::fromUTF8(event.text.text));
            else if (event.key.keysym.sym == SDLK_BACKSPACE)
                textView.deleteBackward();
            else if (event.key.keysym.sym == SDLK_RETURN)
                textView.insertText("\n");
            return;
        }
        if (!responder || !responder->isKindOf(TextField::staticClass()))
            return;
        auto& field = static_cast<TextField&>(*responder);
        // The event type is tested first because SDL_Event is a union: the key fields have meaning
        // only for a key press. Keys other than Backspace and Return do nothing here, as their
        // characters arrive as text input.
        if (event.type == SDL_TEXTINPUT)
            field.insertText(String::fromUTF8(event.text.text));
        else if (event.key.keysym.sym == SDLK_BACKSPACE)
            field.deleteBackward();
        else if (event.key.keysym.sym == SDLK_RETURN)
            field.pressReturn();
    }

    // Null until open succeeds; isOpen, show and pixelAt rely on that.
    SDL_Window* m_window { nullptr };
    double m_scale { 1 };
    bool m_mouseDown { false };
    // The items of a drop under way, delivered together when it completes.
    std::vector<RefPtr<ItemProvider>> m_dropped;
    // True between a begin and its complete; while it is false, an item is delivered as soon as it
    // arrives.
    bool m_dropping { false };
};

std::unique_ptr<WindowBackend> createBackend()
{
    // SIGTERM and SIGINT stay the process's own: SDL would turn them into a quit event that only a window
    // pumping its events reads, and the process would go on.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL answers 0 for success. Null tells the caller that there is no backend.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    // Where no display answers, SDL falls back to drivers whose windows nobody sees; a window there would
    // wait for a person for ever. They serve only where they were asked for by name.
    std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // The variable may hold a list of drivers, so the chosen name is searched for within it: with
    // "x11,dummy", falling back to dummy counts as asked for.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && std::string_view(asked).find(driver) != std::string_view::npos)) {
        Log::write("Unable to open a window: no display answers (SDL chose its %@ driver)", { String::fromUTF8(driver) });
        // No backend exists yet whose destructor would do this, so the successful start is undone
        // here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    double scale = 1;
    float dpi = 0;
    // The horizontal density of the first display is measured against 96 and rounded to a whole
    // factor of at least 1: 192 gives 2, 144 gives 1.5 and rounds to 2, 120 gives 1.25 and rounds
    // to 1. When the density is unknown, the scale stays 1.
    if (SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0 && dpi > 0)
        scale = std::max(1.0, std::round(dpi / 96.0));
    return std::make_unique<SDLWindowBackend>(scale);
}

} // namespace

} // namespace Orvex

// The exported entry point; C linkage and default visibility let it be found by name in the loaded
// library.
extern "C" __attribute__((visibility("default"))) const Orvex::WindowModule* orvexWindowModule()
{
    // One shared description, made at the first call and not owned by the caller. The version
    // precedes the function, following the order of WindowModule's fields.
    static const Orvex::WindowModule module { Orvex::WindowModule::description.version, Orvex::createBackend };
    return &module;
}
