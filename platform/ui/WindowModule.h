#pragma once

#include "modules/ModuleLoader.h"
#include "runtime/Color.h"
#include <cstdint>
#include <memory>

namespace Orvex {

class Bitmap;
class Window;

// The desktop window of a WindowPresenter, as the window module (SDL2) makes it: one window of the
// display, its input turned into touches and typing for our Window, and our drawn frames shown in it.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    // Pixels per point of the display (96 dots per inch is 1).
    virtual double displayScale() const = 0;
    // Opens the window, `pixelSize` large; false (after logging why) when it cannot be opened.
    virtual bool open(Size pixelSize) = 0;
    virtual bool isOpen() const = 0;
    // Hands the events waiting to `window` (positions in points at `scale`); false once the person
    // closed the window.
    virtual bool handleEvents(Window&, double scale) = 0;
    // Shows a frame of premultiplied ARGB pixels.
    virtual void show(const Bitmap&) = 0;
    // Straight RGBA of a pixel of the window as shown; 0 outside it.
    virtual uint32_t pixelAt(int x, int y) const = 0;
};

// What the window module offers; see modules/ModuleLoader.h.
struct WindowModule {
    static constexpr ModuleLoader::Description description { "liborvex-window.so", "orvexWindowModule", 1, "Windows" };

    int version { 0 };
    // Null when no display can be reached.
    std::unique_ptr<WindowBackend> (*createBackend)() { nullptr };
};

} // namespace Orvex
